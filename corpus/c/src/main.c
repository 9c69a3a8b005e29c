/* The system ROM's requests, the main loop and its state machine, the vblank. */
#include "game.h"

/* Runs the game as a state machine paced by the vertical blank. The interrupt handler counts
   vblanks, lets the system ROM do its work and calls the current state's hook; the main loop waits
   for that count to move, then serves start requests, enters a pending state, ticks the timers,
   updates the state, draws the objects and refreshes the HUD, in that order. A state change is a
   request through set_state that takes effect at the top of a later frame, so an update runs to
   its end in the state it began in. The ROM's callbacks likewise leave flags in the shared game
   struct for the loop to pick up. */
struct game game;
u8 visited[(PATH_COUNT + 7) / 8];

/* Called from the vblank handler: the current state's raster-time work, if any. */
static void (*volatile vblank_hook)(void);
/* Volatile because the interrupt changes it while wait_vblank spins on it. It wraps at 65536,
   which does no harm, as it is compared for equality or used for its low bits. */
static volatile u16 vblank_count;

/* One delayed call. A slot is free while fn is NULL, so a zeroed table is an empty one. */
struct timer {
    u16 frames;
    void (*fn)(u16 arg);
    u16 arg;
};
#define MAX_TIMERS 8
static struct timer timers[MAX_TIMERS];

static const u16 palette_init[] = {
    /* fix palettes 0-9: text white, yellow, red, green, cyan, then four block colours */
    0x0000, 0x0000, 0x8000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0x0000, 0x7FFF, 0x8000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0x0000, 0x0FF0, 0x8000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0x0000, 0x0F22, 0x8000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0x0000, 0x02F2, 0x8000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0x0000, 0x02FF, 0x8000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0x0000, 0x0E40, 0x8000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0x0000, 0x04E4, 0x8000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0x0000, 0x044E, 0x8000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0x0000, 0x0E4E, 0x8000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

/* Sprite palettes 16-22: a ramp of colours 1-15 each. The ship, shots, blasts and
   bonus tiles draw in the low colours, the ball in all of them (its centre in 15). */
static const u16 ramp_ends[][2] = {
    {0x08CF, 0x0135}, /* 16 player: body, outline */
    {0x0FF8, 0x0FF8}, /* 17 shots */
    {0x0400, 0x0F84}, /* 18 enemies */
    {0x0202, 0x0F8F}, /* 19 armoured enemies */
    {0x0420, 0x0FF4}, /* 20 bullets */
    {0x0F40, 0x0FF0}, /* 21 blasts, flashes */
    {0x02F8, 0x0FFF}, /* 22 bonus */
};

/* Copies the fix palettes, then blends each sprite ramp channel by channel, i fifteenths of the
   way between its two ends. For palette 18 (0x0400 to 0x0F84), colour 8 has red (4*7 + 15*8)/15 =
   9, green 4 and blue 2, giving 0x0942; colour 15 is exactly the second end. Colour 0 is skipped,
   since the hardware treats it as transparent. */
static void load_palettes(void)
{
    u16 i, p;
    for (i = 0; i < COUNT(palette_init); i++)
        PALETTES[i] = palette_init[i];
    for (p = 0; p < COUNT(ramp_ends); p++) {
        u16 from = ramp_ends[p][0], to = ramp_ends[p][1];
        volatile u16 *pal = PALETTES + (16 + p) * 16;
        for (i = 1; i < 16; i++) {
            u16 r = ((from >> 8 & 15) * (15 - i) + (to >> 8 & 15) * i) / 15;
            u16 g = ((from >> 4 & 15) * (15 - i) + (to >> 4 & 15) * i) / 15;
            u16 b = ((from & 15) * (15 - i) + (to & 15) * i) / 15;
            pal[i] = r << 8 | g << 4 | b;
        }
    }
    BACKDROP = 0x8000;
}

u16 rand16(void)
{
    /* A linear congruential step. The upper half is returned because the low bits of such a
       generator repeat after short periods; the result lies in 0 to 32767. */
    game.rng = game.rng * 1103515245UL + 12345;
    return (u16)(game.rng >> 16) & 0x7FFF;
}

/* Takes the first free slot. When all eight are in use the request is dropped and the caller is
   not told. The count is lowered before it is tested, so frames must be at least 1: a 0 would wrap
   and wait 65536 frames. */
void timer_after(u16 frames, void (*fn)(u16 arg), u16 arg)
{
    struct timer *t;
    for (t = timers; t < timers + MAX_TIMERS; t++)
        if (!t->fn) {
            t->frames = frames;
            t->fn = fn;
            t->arg = arg;
            return;
        }
}

static void run_timers(void)
{
    struct timer *t;
    for (t = timers; t < timers + MAX_TIMERS; t++)
        if (t->fn && --t->frames == 0) {
            /* The slot is freed before the call, so the callback may book a new timer, even in
               this very slot. */
            void (*fn)(u16) = t->fn;
            t->fn = NULL;
            fn(t->arg);
        }
}

/* Cancels what is still waiting, so that a respawn or a bonus booked in an earlier game or stage
   cannot fire in the next. */
static void timers_clear(void)
{
    memset(timers, 0, sizeof timers);
}

/* Sound commands of the set's sound program; one every few frames at most. */
void play_sound(u8 effect)
{
    u8 command;
    /* During the cooldown a request is dropped, not queued, and its path is not marked as visited.
       A coin is heard regardless. */
    if (game.sound_cooldown && effect != SFX_COIN)
        return;
    switch (effect) {
    case SFX_COIN:
        VISIT(PATH_SFX_COIN);
        command = 3;
        break;
    case SFX_START:
        VISIT(PATH_SFX_START);
        command = 1;
        game.sound_cooldown = 30;
        break;
    case SFX_BOOM:
        VISIT(PATH_SFX_BOOM);
        command = 3;
        game.sound_cooldown = 6;
        break;
    case SFX_BONUS:
        VISIT(PATH_SFX_BONUS);
        command = 4;
        game.sound_cooldown = 12;
        break;
    case SFX_BOMB:
        VISIT(PATH_SFX_BOMB);
        command = 2;
        game.sound_cooldown = 20;
        break;
    case SFX_STOP:
        VISIT(PATH_SFX_STOP);
        command = 5;
        break;
    default:
        return;
    }
    REG_SOUND = command;
}

/* Only notes the wish; enter_pending_state carries it out. A second call before then replaces the
   first. */
void set_state(u8 state)
{
    game.next_state = state;
    game.state_pending = 1;
}

/* Where the player's buttons come from: a stick, or the attract mode's recording. */
static u8 input_p1(u8 *pressed)
{
    /* The return value holds the buttons that are down, *pressed those that went down just now;
       the three input functions share this contract. */
    VISIT(PATH_INPUT_P1);
    *pressed = BIOS_P1CHANGE;
    return BIOS_P1CURRENT;
}

static u8 input_p2(u8 *pressed)
{
    VISIT(PATH_INPUT_P2);
    *pressed = BIOS_P2CHANGE;
    return BIOS_P2CURRENT;
}

/* Pairs of a length in frames and the buttons held for it. A length of 0 ends the list, which then
   starts over, here after 227 frames. */
static const u8 demo_moves[][2] = {
    {20, JOY_A}, {30, JOY_LEFT | JOY_A}, {12, 0}, {40, JOY_RIGHT | JOY_A}, {10, JOY_B},
    {30, JOY_LEFT}, {25, JOY_A}, {60, JOY_RIGHT}, {0, 0},
};

/* demo_step points one past the entry being played, hence the - 1 below. After new_game both
   counters are 0, so the first call loads {20, JOY_A}, sets demo_step to 1, and the entry lasts
   exactly 20 calls. */
static u8 input_demo(u8 *pressed)
{
    u8 held;
    VISIT(PATH_INPUT_DEMO);
    if (game.demo_left == 0) {
        if (demo_moves[game.demo_step][0] == 0)
            game.demo_step = 0;
        game.demo_left = demo_moves[game.demo_step][0];
        game.demo_step++;
    }
    game.demo_left--;
    held = demo_moves[game.demo_step - 1][1];
    *pressed = held & ~game.demo_held;
    /* Kept for the next call, which reports as pressed only the buttons that were not held here. */
    game.demo_held = held;
    return held;
}

/* Side 0 is the attract mode, 1 and 2 are the players. Fields are reset one by one because the
   random state, the high score and the frame counter live in the same struct and must survive. It
   must run before a player object is updated, as player_update calls read_input unchecked, and
   before anything is spawned, as it empties the object table. */
static void new_game(u8 side)
{
    game.side = side;
    game.demo = side == 0;
    game.read_input = side == 2 ? input_p2 : side == 1 ? input_p1 : input_demo;
    game.score = 0;
    game.lives = 3;
    game.bombs = 2;
    game.stage = 0;
    game.boost = 0;
    game.demo_step = 0;
    game.demo_left = 0;
    game.demo_held = 0;
    game.player_down = 0;
    objects_clear();
    timers_clear();
}

/* The header's entries, called by the system ROM (from its vblank work). */
void player_start(void)
{
    VISIT(BIOS_START_FLAG == 2 ? PATH_START_P2 : PATH_START_P1);
    /* Only noted, since this runs inside the vblank: calling new_game from here would clear
       objects and timers while the main loop may be halfway through them. */
    game.start_request = BIOS_START_FLAG;
}

void demo_end(void)
{
    /* Picked up by the title or the attract state, whichever is running. */
    game.demo_end_request = 1;
}

void coin_sound(void)
{
    VISIT(PATH_COIN);
    play_sound(SFX_COIN);
}

/* The HUD: score lines on top, redrawn when they change; at the bottom the paths
   taken and a sum over the game's RAM, each every 16th frame. */
static struct {
    /* The values last drawn, compared so that unchanged lines cost no output. */
    u32 score, hi_score;
    /* shown is cleared when a state is entered, because most states wipe the text layer and the
       lines must then be drawn again. */
    u8 lives, bombs, stage, shown;
} hud;

/* Two running sums, the second adding up the first, so the order of the words counts: 1, 2 gives
   0x0403 but 2, 1 gives 0x0503. The length is in bytes and an odd last byte is left out. Passing
   the previous result as sum chains several blocks into one value. */
static u16 fletcher(const void *data, u16 length, u16 sum)
{
    const u16 *p = data;
    u16 a = sum & 0xFF, b = sum >> 8;
    for (length >>= 1; length; length--) {
        a += *p++;
        b += a;
    }
    return (b ^ (a >> 8)) << 8 | (a & 0xFF);
}

/* Path i is bit i & 7 of byte i >> 3, so path 10 is bit 2 of byte 1. */
static u16 paths_taken(void)
{
    u16 n = 0, i;
    for (i = 0; i < PATH_COUNT; i++)
        if (visited[i >> 3] & 1 << (i & 7))
            n++;
    return n;
}

static void show_hud(void)
{
    u16 i;
    if (game.score > game.hi_score)
        game.hi_score = game.score;
    if (!hud.shown || hud.score != game.score || hud.hi_score != game.hi_score) {
        fix_printf(1, 0, 1, "SCORE %07lu", game.score);
        fix_printf(22, 0, 2, "HI %07lu", game.hi_score);
        hud.score = game.score;
        hud.hi_score = game.hi_score;
    }
    /* The title, ranking and ending screens go without this line. The stage is counted from 0 and
       shown from 1. */
    if (game.state != ST_TITLE && game.state != ST_RANKING && game.state != ST_ENDING &&
        (!hud.shown || hud.lives != game.lives || hud.bombs != game.bombs || hud.stage != game.stage)) {
        fix_printf(1, 1, 1, "LIVES %d BOMBS %d STAGE %d", game.lives, game.bombs, game.stage + 1);
        hud.lives = game.lives;
        hud.bombs = game.bombs;
        hud.stage = game.stage;
    }
    hud.shown = 1;
    /* state_frames is 1 in a state's first frame. A panel that falls due then waits for its next
       turn, 16 frames later. */
    if (game.state_frames == 1)
        return; /* a new state has had its own work this frame */
    /* The two slow jobs lie eight frames apart, so no frame has to do both. */
    switch (game.frame & 15) {
    case 0: {
        /* Each call continues from the sum before it, so reordering these blocks changes the
           number shown. */
        u16 sum = fletcher(&game, sizeof game, 0);
        sum = fletcher(objects, sizeof objects, sum);
        sum = fletcher(blocks, sizeof blocks, sum);
        sum = fletcher(ranking, sizeof ranking, sum);
        sum = fletcher(timers, sizeof timers, sum);
        sum = fletcher(visited, sizeof visited, sum);
        fix_printf(14, 27, 1, "SUM %04x", sum);
        break;
    }
    case 8: {
        /* Once every path has been taken, both the text palette and the backdrop colour change. */
        u16 taken = paths_taken();
        fix_printf(1, 27, taken == PATH_COUNT ? 4 : 1, "PATHS %3u/%u", taken, PATH_COUNT);
        for (i = 0; i < sizeof visited; i++)
            fix_printf(1 + 2 * i, 26, 3, "%02x", visited[i]);
        BACKDROP = taken == PATH_COUNT ? 0x0141 : 0x8000;
        break;
    }
    }
}

/* Messages through the system ROM's MESS_OUT: a list of commands per text. */
#define MESSAGE(name, palette, col, row, text)                                           \
    static const struct {                                                                \
        u16 head[5];                                                                     \
        char body[sizeof(text)];                                                         \
        u16 end;                                                                         \
    } name = {{MESS_ATTR, (palette) << 12, MESS_ADDR, FIX_MAP + (col)*32 + (row) + 2, MESS_TEXT}, \
              text, MESS_END}

/* The macro works out the map address: column 13, row 8 becomes 0x7000 + 13*32 + 8 + 2 = 0x71AA,
   the 2 skipping the rows above the visible ones. The palette number goes into the top four bits. */
MESSAGE(title_text, 2, 13, 8, "CORPUS BLASTER");
MESSAGE(title_copy, 1, 10, 20, "KELVANE CORPUS 1994");
MESSAGE(demo_text, 5, 15, 13, "DEMO PLAY");
MESSAGE(pause_text, 2, 17, 14, "PAUSE");
MESSAGE(over_text, 3, 15, 14, "GAME OVER");
MESSAGE(clear_text, 4, 14, 12, "STAGE CLEAR");
MESSAGE(eye_text, 5, 12, 12, "PRESENTED BY GCC");

static const char *const ending_lines[] = {
    "CONGRATULATIONS", "THE BLOCKS ARE GONE", "THE SKY IS QUIET", "THANK YOU FOR PLAYING",
};

/* The states: what happens on entering one, every frame in it, and at its vblanks. */
static void title_hook(void)
{
    VISIT(PATH_HOOK_TITLE);
    /* Colour 1 of palette 2, which draws the title, changes every 8 vblanks. Hooks run inside the
       interrupt, so they must stay short. */
    PALETTES[2 * 16 + 1] = (vblank_count & 8) ? 0x0FF0 : 0x0FA0;
}

static void play_hook(void)
{
    VISIT(PATH_HOOK_PLAY);
    /* Flickers the last colour of the player's ramp, changing every 4 vblanks. */
    PALETTES[16 * 16 + 15] = (vblank_count & 4) ? 0x0FFF : 0x08FF;
}

static void ranking_hook(void)
{
    /* k runs from 0 to 7, one step every 4 vblanks, taking the colour from 0x020F to 0x0278 before
       it starts again. */
    u16 k = vblank_count >> 2 & 7;
    VISIT(PATH_HOOK_RANKING);
    PALETTES[5 * 16 + 1] = 0x0200 | k << 4 | (15 - k);
}

static void title_enter(void)
{
    VISIT(PATH_STATE_TITLE);
    BIOS_USER_MODE = 1;
    FIX_CLEAR();
    objects_clear();
    timers_clear();
    blocks_clear();
    queue_message(&title_text);
    queue_message(&title_copy);
    /* Forgets a request left over from an earlier state, which would otherwise restart the title's
       clock. */
    game.demo_end_request = 0;
}

static void title_update(void)
{
    unsigned credits = CREDIT_CHECK();
    if (game.demo_end_request) {
        VISIT(PATH_DEMO_END_TITLE);
        game.demo_end_request = 0;
        /* Starts the 240-frame wait for the attract mode afresh. */
        game.state_frames = 0;
    }
    fix_printf(15, 24, 1, "CREDIT %02x", credits);
    /* On for 32 frames, off for 32. Both texts are 13 characters long, so one fully covers the
       other when a coin drops in mid-blink. */
    if (game.state_frames & 32)
        fix_puts(14, 16, 3, credits ? " PRESS START " : " INSERT COIN ");
    else
        fix_clear_row(16);
    /* With a credit in, the title stays until someone starts. */
    if (!credits && game.state_frames >= 240)
        set_state(ST_ATTRACT);
}

static void attract_enter(void)
{
    VISIT(PATH_STATE_ATTRACT);
    FIX_CLEAR();
    /* new_game comes first because it selects the recorded input and clears the objects; the stage
       and the player are set up after it. */
    new_game(0);
    stage_start(0);
    spawn_player();
    queue_message(&demo_text);
}

static void play_frame(void);

/* A hit does not end the demo, as player_hit ignores it there; it runs until the ROM asks or 600
   frames have passed. */
static void attract_update(void)
{
    play_frame();
    if (game.demo_end_request) {
        VISIT(PATH_DEMO_END_ATTRACT);
        game.demo_end_request = 0;
        set_state(ST_TITLE);
    } else if (game.state_frames >= 600) {
        set_state(ST_RANKING);
    }
}

static void intro_enter(void)
{
    VISIT(PATH_STATE_INTRO);
    FIX_CLEAR();
    objects_clear();
    timers_clear();
    stage_start(game.stage);
    /* The player is visible during the intro but stands still, since intro_update does not update
       objects. Its 90 frames of protection therefore start with play itself. */
    spawn_player();
    fix_printf(16, 12, 2, "STAGE %d", game.stage + 1);
    if (game.stage == 0)
        play_sound(SFX_START);
}

static void intro_update(void)
{
    if (game.state_frames == 60)
        fix_clear_row(12);
    if (game.state_frames >= 90)
        set_state(ST_PLAY);
}

/* Also entered after a pause and after a respawn, so it must not reset objects or the stage; it
   just wipes the row where PAUSE stood. */
static void play_enter(void)
{
    VISIT(PATH_STATE_PLAY);
    fix_clear_row(14);
}

static u8 select_pressed(void)
{
    /* Tests the change bits, not the current ones, so holding select does not flip between play
       and pause every frame. */
    return BIOS_STATCHANGE & (game.side == 2 ? STAT_P2_SELECT : STAT_P1_SELECT);
}

/* One frame of play, for the game and for the attract mode. */
static void play_frame(void)
{
    /* Lowered before the player is updated: a shot sets it to 8, and a held button fires again 8
       frames later. */
    if (game.fire_cooldown)
        game.fire_cooldown--;
    /* Movement comes before collisions, so hits are judged at the positions about to be drawn. */
    script_step();
    objects_update();
    objects_collide();
    if (game.player_down && !game.demo) {
        /* Cleared here so that one hit leads to one ST_DOWN. */
        game.player_down = 0;
        set_state(ST_DOWN);
    }
}

static void play_update(void)
{
    play_frame();
    /* Losing the player wins over a cleared stage or a pause in the same frame; without this
       return they would overwrite the request. */
    if (game.state_pending)
        return;
    /* Blasts and bonus items may still be about; only enemies and bullets hold up the end of a
       stage. */
    if (game.script_done && !count_objects(KIND_ENEMY) && !count_objects(KIND_BULLET))
        set_state(ST_CLEAR);
    else if (select_pressed())
        set_state(ST_PAUSE);
}

static void pause_enter(void)
{
    VISIT(PATH_STATE_PAUSE);
    queue_message(&pause_text);
    play_sound(SFX_STOP);
}

static void pause_update(void)
{
    if (select_pressed())
        set_state(ST_PLAY);
}

static void respawn(u16 arg)
{
    (void)arg;
    VISIT(PATH_TIMER_RESPAWN);
    /* The lost life was already taken off in down_enter, so the three lives of a new game allow
       two respawns, and the third loss ends it. */
    if (game.lives) {
        VISIT(PATH_RESPAWN);
        spawn_player();
        set_state(ST_PLAY);
    } else {
        VISIT(PATH_LAST_LIFE);
        set_state(ST_OVER);
    }
}

static void down_enter(void)
{
    VISIT(PATH_STATE_DOWN);
    game.lives--;
    /* The timers tick later in this same frame, so respawn runs in the state's 90th frame. */
    timer_after(90, respawn, 0);
}

/* The stage goes on without its player. Collisions are not tested, so remaining shots pass through
   enemies. */
static void down_update(void)
{
    script_step();
    objects_update();
}

static void clear_enter(void)
{
    VISIT(PATH_STATE_CLEAR);
    queue_message(&clear_text);
    /* With 3 lives and 2 bombs this is 1500 + 500 = 2000, which clear_update pays out in 40
       frames. */
    game.bonus = (u32)game.lives * 500 + (u32)game.bombs * 250;
}

static void clear_update(void)
{
    objects_update();
    if (game.bonus) {
        /* The last step is whatever remains, so the unsigned bonus cannot drop below zero. */
        u32 step = game.bonus < 50 ? game.bonus : 50;
        game.bonus -= step;
        game.score += step;
        fix_printf(14, 14, 1, "BONUS %5lu", game.bonus);
    } else if (game.state_frames >= 150) {
        /* Happens once, because the requested state takes over before the next update. */
        game.stage++;
        set_state(game.stage == STAGE_COUNT ? ST_ENDING : ST_INTRO);
    }
}

/* Shared by the game over and ending screens: a score good enough for the table goes to name entry
   first. */
static void game_finished(void)
{
    if (rank_qualifies(game.score)) {
        VISIT(PATH_RANK_NEW);
        set_state(ST_ENTRY);
    } else {
        VISIT(PATH_RANK_NONE);
        set_state(ST_RANKING);
    }
}

static void over_enter(void)
{
    VISIT(PATH_STATE_OVER);
    queue_message(&over_text);
    play_sound(SFX_STOP);
}

static void over_update(void)
{
    objects_update();
    if (game.state_frames >= 180)
        game_finished();
}

static void ending_enter(void)
{
    VISIT(PATH_STATE_ENDING);
    FIX_CLEAR();
    objects_clear();
    blocks_clear();
}

static void ending_update(void)
{
    u16 line = game.state_frames / 40;
    /* Frame counts start at 1, so the four lines appear once each, in frames 1, 41, 81 and 121, on
       rows 8, 11, 14 and 17. */
    if (game.state_frames % 40 == 1 && line < COUNT(ending_lines))
        fix_puts(9, 8 + 3 * line, line ? 1 : 2, ending_lines[line]);
    if (game.state_frames >= 300)
        game_finished();
}

static void entry_enter(void)
{
    VISIT(PATH_STATE_ENTRY);
    FIX_CLEAR();
    objects_clear();
    name_entry_start();
}

static void entry_update(void)
{
    if (name_entry_update()) {
        /* The entry goes in before the change of state, because ranking_enter shows the table as
           soon as it is entered. */
        rank_insert(game.score, game.name, game.stage + 1, game.side);
        set_state(ST_RANKING);
    }
}

static void ranking_enter(void)
{
    VISIT(PATH_STATE_RANKING);
    BIOS_USER_MODE = 1;
    FIX_CLEAR();
    objects_clear();
    blocks_clear();
    rank_show();
}

static void ranking_update(void)
{
    if (game.state_frames >= 300)
        set_state(ST_TITLE);
}

/* Indexed by state number. enter and update are called unchecked and must be set; vblank may be
   NULL. */
static const struct state_handlers {
    void (*enter)(void);
    void (*update)(void);
    void (*vblank)(void);
} states[STATE_COUNT] = {
    [ST_TITLE] = {title_enter, title_update, title_hook},
    [ST_ATTRACT] = {attract_enter, attract_update, play_hook},
    [ST_INTRO] = {intro_enter, intro_update, NULL},
    [ST_PLAY] = {play_enter, play_update, play_hook},
    [ST_PAUSE] = {pause_enter, pause_update, NULL},
    [ST_DOWN] = {down_enter, down_update, play_hook},
    [ST_CLEAR] = {clear_enter, clear_update, NULL},
    [ST_OVER] = {over_enter, over_update, NULL},
    [ST_ENDING] = {ending_enter, ending_update, ranking_hook},
    [ST_ENTRY] = {entry_enter, entry_update, NULL},
    [ST_RANKING] = {ranking_enter, ranking_update, ranking_hook},
};

static void enter_pending_state(void)
{
    /* Cleared before enter runs, so that an enter function could itself request another state
       without losing it. */
    game.state_pending = 0;
    hud.shown = 0;
    game.state = game.next_state;
    game.state_frames = 0;
    /* Switched before enter is called, so a vblank arriving during a long enter already runs the
       new state's hook. */
    vblank_hook = states[game.state].vblank;
    states[game.state].enter();
}

static void wait_vblank(void)
{
    /* Waits for the next change from now on. A frame that overran therefore waits for a fresh
       vblank instead of catching up. */
    u16 seen = vblank_count;
    while (vblank_count == seen)
        ;
}

static void __attribute__((noreturn)) game_main(void)
{
    /* Interrupts stay masked until the vblank has been taken over and the first state requested. */
    __asm__ volatile("move.w #0x2700,%%sr" ::: "memory");
    BIOS_SYSTEM_MODE = 0x80; /* the vblank is the game's now */
    REG_LSPCMODE = 0;
    load_palettes();
    LSP_1ST();
    FIX_CLEAR();
    /* A fixed seed: the random numbers follow the same sequence after every start. */
    game.rng = 0x1994;
    set_state(ST_TITLE);
    __asm__ volatile("move.w #0x2000,%%sr" ::: "memory");
    for (;;) {
        wait_vblank();
        /* Written once a frame, so a loop that hangs in an update lets the watchdog reset the
           machine. */
        REG_WATCHDOG = 0;
        MESS_OUT();
        /* Looked at before the pending state, so a start overrides whatever change was waiting and
           the intro is entered in this same frame. */
        if (game.start_request) {
            new_game(game.start_request);
            game.start_request = 0;
            set_state(ST_INTRO);
        }
        if (game.state_pending)
            enter_pending_state();
        game.frame++;
        game.state_frames++;
        if (game.sound_cooldown)
            game.sound_cooldown--;
        /* Timers run in every state, the pause included. */
        run_timers();
        states[game.state].update();
        objects_draw();
        show_hud();
    }
}

/* The eye catcher, while the system ROM still takes the vblank: a title fading in. */
static void eye_catcher(void)
{
    /* The unsigned 16-bit differences below stay right even when the ROM's counter wraps. */
    u16 start = BIOS_VBLANKS, level = 0;
    load_palettes();
    queue_message(&eye_text);
    MESS_OUT();
    while ((u16)(BIOS_VBLANKS - start) < 64) {
        u16 now = (u16)(BIOS_VBLANKS - start) >> 2;
        /* The 64 vblanks give levels 0 to 15, four vblanks each, and the colour is written only
           when the level moves. Level 5 is the grey 0x0555. game_main loads the palettes again,
           which undoes this. */
        if (now != level) {
            level = now;
            PALETTES[5 * 16 + 1] = level << 8 | level << 4 | level;
        }
    }
    FIX_CLEAR();
}

/* The system ROM's entry (through the start-up code): initialise, eye catcher, run. */
void user(void)
{
    /* Requests 0 and 1 return to the caller, 2 never does, and other values do nothing. */
    switch (BIOS_USER_REQUEST) {
    case 0:
        VISIT(PATH_REQ_INIT);
        rank_reset();
        break;
    case 1:
        VISIT(PATH_REQ_EYE);
        eye_catcher();
        break;
    case 2:
        VISIT(PATH_REQ_RUN);
        game_main();
    }
}

void __attribute__((interrupt_handler)) vblank_isr(void)
{
    /* Acknowledges the vblank; left pending, it would interrupt again right after the return. */
    REG_IRQACK = 4;
    vblank_count++;
    /* The main loop gets on only after this handler returns, so the ROM's input variables are
       fresh when the frame reads them. */
    SYSTEM_IO();
    if (vblank_hook)
        vblank_hook();
}

/* After an exception: say so, and let the watchdog restart the machine. */
void __attribute__((noreturn)) crash_screen(void)
{
    fix_puts(14, 13, 3, "CART ERROR");
    for (;;)
        ;
}
