/* The ranking: five best scores, kept sorted, and the name entry that adds one. */
#include "game.h"

/* Keeps the best scores in one array, highest first, with a spare last slot: a newcomer is written
   there, and sorting pushes the lowest entry out of the shown range. rank_reset must fill the
   table before the other rank functions read it. The name entry works on game.name and
   game.cursor, taking at most one command per call of name_entry_update until that returns 1. */
struct rank_entry ranking[RANK_COUNT + 1]; /* one more for a newcomer */

static const struct rank_entry default_ranking[RANK_COUNT] = {
    {9000, "KEL", 2, 1}, {7000, "VAN", 2, 1}, {5000, "COR", 1, 2}, {4000, "PUS", 1, 1}, {3000, "GCC", 1, 2},
};

typedef int (*rank_compare)(const struct rank_entry *a, const struct rank_entry *b);

/* Higher scores first; of equal scores, the further stage. */
static int by_score(const struct rank_entry *a, const struct rank_entry *b)
{
    /* Compared rather than subtracted, since the difference of two large unsigned scores need not
       give the right sign as an int. A negative result puts a ahead of b. */
    if (a->score != b->score)
        return a->score > b->score ? -1 : 1;
    return b->stage - a->stage;
}

static int by_stage(const struct rank_entry *a, const struct rank_entry *b)
{
    if (a->stage != b->stage)
        return b->stage - a->stage;
    return by_score(a, b);
}

static void swap(struct rank_entry *a, struct rank_entry *b)
{
    struct rank_entry t = *a;
    *a = *b;
    *b = t;
}

static void quick_sort(struct rank_entry *e, s16 low, s16 high, rank_compare compare)
{
    struct rank_entry pivot;
    /* The indices must be signed: when the pivot is the first entry, j can end at -1, which the
       next call takes as an empty range. */
    s16 i = low, j = high;
    if (low >= high)
        return;
    /* A copy, because the swaps below may move the entry it came from. Entries equal to it stop
       both scans, which keeps i and j inside the range. */
    pivot = e[(low + high) / 2];
    while (i <= j) {
        while (compare(&e[i], &pivot) < 0)
            i++;
        while (compare(&e[j], &pivot) > 0)
            j--;
        if (i <= j) {
            swap(&e[i], &e[j]);
            i++;
            j--;
        }
    }
    quick_sort(e, low, j, compare);
    quick_sort(e, i, high, compare);
}

static const struct rank_entry *best_of(const struct rank_entry *e, s16 n, rank_compare compare)
{
    /* Entry 0 is taken without a test, so n must be at least 1. Of equal entries the earliest
       wins. */
    const struct rank_entry *best = e;
    s16 i;
    for (i = 1; i < n; i++)
        if (compare(&e[i], best) < 0)
            best = &e[i];
    return best;
}

void rank_reset(void)
{
    /* The spare slot is left alone, since rank_insert fills it before sorting. The defaults are
       listed highest first, so entry 0 gives the high score. */
    memcpy(ranking, default_ranking, sizeof default_ranking);
    game.hi_score = ranking[0].score;
}

int rank_qualifies(u32 score)
{
    /* A tie with the last shown score does not qualify: against the defaults, 3000 fails and 3001
       passes. */
    return score > ranking[RANK_COUNT - 1].score;
}

void rank_insert(u32 score, const char *name, u8 stage, u8 side)
{
    struct rank_entry *e = &ranking[RANK_COUNT];
    e->score = score;
    e->name[0] = name[0];
    e->name[1] = name[1];
    e->name[2] = name[2];
    e->name[3] = 0;
    e->stage = stage;
    e->side = side;
    /* The upper end is inclusive, so the spare slot is sorted too. Added to the defaults, 6000
       lands third and 3000 drops to the spare slot, where the next insert overwrites it. */
    quick_sort(ranking, 0, RANK_COUNT, by_score);
}

static const char *const places[RANK_COUNT] = {"1ST", "2ND", "3RD", "4TH", "5TH"};

void rank_show(void)
{
    const struct rank_entry *best;
    s16 i;
    fix_puts(15, 5, 2, "BEST PLAYERS");
    for (i = 0; i < RANK_COUNT; i++) {
        const struct rank_entry *e = &ranking[i];
        fix_printf(8, 8 + 2 * i, 5, "%s %c %s %7lu %d%c", places[i], e->side == 2 ? 'B' : 'A', e->name,
                   e->score, e->stage, e->stage >= STAGE_COUNT ? '*' : ' ');
    }
    best = best_of(ranking, RANK_COUNT, by_stage);
    fix_printf(8, 20, 1, "FURTHEST %s STAGE %o", best->name, best->stage);
    /* Dropping the low six bits shortens the binary number: 9000 becomes 140, shown as 10001100. */
    fix_printf(8, 22, 1, "TOP SCORE %b", (unsigned)(ranking[0].score >> 6));
}

/* Name entry: up and down pick the letter under the cursor, left and right move the
   cursor, A takes the letter, B goes back one. */
enum entry_command { CMD_NONE, CMD_NEXT, CMD_PREV, CMD_LEFT, CMD_RIGHT, CMD_OK, CMD_BACK };

static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ .!";

static u8 entry_command(void)
{
    u8 repeat = game.side == 2 ? BIOS_P2REPEAT : BIOS_P1REPEAT;
    /* The first match wins, so several buttons at once still give one command. */
    if (repeat & JOY_UP)
        return CMD_NEXT;
    if (repeat & JOY_DOWN)
        return CMD_PREV;
    if (repeat & JOY_LEFT)
        return CMD_LEFT;
    if (repeat & JOY_RIGHT)
        return CMD_RIGHT;
    if (repeat & JOY_A)
        return CMD_OK;
    if (repeat & JOY_B)
        return CMD_BACK;
    return CMD_NONE;
}

static s16 letter_index(char c)
{
    s16 i;
    for (i = 0; letters[i]; i++)
        if (letters[i] == c)
            return i;
    return 0;
}

void name_entry_start(void)
{
    game.name[0] = game.name[1] = game.name[2] = 'A';
    game.name[3] = 0;
    game.cursor = 0;
    fix_puts(13, 8, 2, "ENTER YOUR NAME");
}

/* Returns 1 once the name is complete. */
int name_entry_update(void)
{
    s16 k = letter_index(game.name[game.cursor]);
    switch (entry_command()) {
    case CMD_NONE:
        break;
    case CMD_NEXT:
        VISIT(PATH_ENTRY_NEXT);
        game.name[game.cursor] = letters[(k + 1) % (s16)(sizeof letters - 1)];
        break;
    case CMD_PREV:
        VISIT(PATH_ENTRY_PREV);
        /* Adding the length less one steps back without going below zero: with 29 letters, k = 0
           gives 28, the '!'. */
        game.name[game.cursor] = letters[(k + sizeof letters - 2) % (sizeof letters - 1)];
        break;
    case CMD_LEFT:
        VISIT(PATH_ENTRY_LEFT);
        if (game.cursor > 0)
            game.cursor--;
        break;
    case CMD_RIGHT:
        VISIT(PATH_ENTRY_RIGHT);
        if (game.cursor < 2)
            game.cursor++;
        break;
    case CMD_OK:
        VISIT(PATH_ENTRY_OK);
        /* Taking the last letter leaves the cursor at 3, past the letters, so name_entry_start
           must run before another entry. */
        if (++game.cursor == 3)
            return 1;
        game.name[game.cursor] = game.name[game.cursor - 1];
        break;
    case CMD_BACK:
        VISIT(PATH_ENTRY_BACK);
        if (game.cursor > 0)
            game.cursor--;
        break;
    }
    fix_printf(17, 12, 1, "%s", game.name);
    fix_fill(17, 13, 3, 0x20);
    fix_puts(17 + game.cursor, 13, 3, "^");
    if (game.state_frames >= 1800)
        return 1; /* too slow: the name as it stands */
    return 0;
}
