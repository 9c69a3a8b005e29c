/* Stages: a byte-code script per stage that spawns the waves, and the field of blocks
   whose same-coloured groups a shot breaks at once. */
#include "game.h"

/* Runs each stage as a small interpreter: script_step reads opcodes and their operand bytes,
   spawns enemies and changes settings in game until an opcode has to wait, then keeps its place in
   game.pc for the next call. stage_start must set up that state first. Repeats and sub-script
   calls share one stack in game. The blocks array holds a colour per cell, 0 for empty; a script
   fills it, and block_hit empties the group that was hit and adds to the score. */
u8 blocks[BLOCK_ROWS][BLOCK_COLS];

enum op {
    OP_END,        /* the stage's waves are over */
    OP_WAIT,       /* frames */
    OP_SPAWN,      /* pattern, x / 2 */
    OP_ROW,        /* pattern, count, x / 2, step / 2 */
    OP_REPEAT,     /* count: up to the matching OP_NEXT */
    OP_NEXT,
    OP_SPEED,      /* enemy speed, sub-pixels a frame */
    OP_FIRE,       /* frames between an enemy's shots, 0 none */
    OP_BLOCKS,     /* rows of blocks */
    OP_TEXT,       /* message number */
    OP_CALL,       /* sub-script number */
    OP_RETURN,
    OP_WAIT_CLEAR, /* until no enemy is left */
    OP_BONUS,      /* x / 2 */
    OP_ARMOR,      /* extra hits of the enemies spawned next */
};

/* A sub-script must end with OP_RETURN, which takes the caller's position off the stack. Positions
   are halved to fit a byte: 280 is stored as 140. */
static const u8 divers[] = {
    OP_SPAWN, PAT_DIVE, 40 / 2, OP_SPAWN, PAT_DIVE, 280 / 2, OP_WAIT, 60, OP_RETURN,
};

/* The speed outlasts the return, so in stage2 the divers called next are also spawned with
   enemy_speed at 20. The row puts its two enemies at x 24 and 296. */
static const u8 pincer[] = {
    OP_SPEED, 20, OP_ROW, PAT_STRAIGHT, 2, 24 / 2, 272 / 2, OP_WAIT, 30, OP_RETURN,
};

static const u8 *const sub_scripts[] = {divers, pincer};

static const u8 stage1[] = {
    OP_TEXT, 0,
    OP_SPEED, 16,
    OP_FIRE, 0,
    OP_WAIT, 30,
    OP_ROW, PAT_STRAIGHT, 5, 60 / 2, 50 / 2,
    OP_WAIT, 90,
    OP_BONUS, 160 / 2,
    OP_REPEAT, 3,
        OP_SPAWN, PAT_ZIGZAG, 100 / 2,
        OP_SPAWN, PAT_SINE, 220 / 2,
        OP_WAIT, 45,
    OP_NEXT,
    OP_CALL, 0,
    OP_FIRE, 40,
    OP_SPAWN, PAT_STOPGO, 160 / 2,
    OP_WAIT, 60,
    OP_SPEED, 24,
    OP_CALL, 0,
    OP_WAIT_CLEAR,
    OP_END,
};

static const u8 stage2[] = {
    OP_TEXT, 1,
    OP_BLOCKS, 4,
    OP_SPEED, 12,
    OP_FIRE, 60,
    OP_WAIT, 60,
    OP_ROW, PAT_SWEEP, 4, 40 / 2, 70 / 2,
    OP_WAIT, 90,
    OP_ARMOR, 2,
    OP_SPAWN, PAT_HOMING, 160 / 2,
    OP_ARMOR, 0,
    OP_REPEAT, 2,
        OP_SPAWN, PAT_CIRCLE, 100 / 2,
        OP_SPAWN, PAT_CIRCLE, 220 / 2,
        OP_WAIT, 70,
    OP_NEXT,
    OP_CALL, 1,
    OP_CALL, 0,
    OP_WAIT_CLEAR,
    OP_END,
};

static const u8 *const stage_scripts[STAGE_COUNT] = {stage1, stage2};

static const char *const messages[] = {"READY", "BREAK THE BLOCKS"};

static void erase_row(u16 row)
{
    VISIT(PATH_TIMER_ERASE);
    fix_clear_row(row);
}

static void draw_block(s16 r, s16 c)
{
    u8 colour = blocks[r][c];
    /* Colours 1 to 4 select palettes 6 to 9 in the top four bits, so colour 2 draws 0x707F. */
    u16 tile = colour ? (u16)(5 + colour) << 12 | 0x7F : 0x20;
    fix_fill(c * 2, BLOCK_TOP_ROW + r, 2, tile);
}

void blocks_clear(void)
{
    memset(blocks, 0, sizeof blocks);
}

static void blocks_build(u8 rows)
{
    s16 r, c;
    for (r = 0; r < BLOCK_ROWS; r++)
        for (c = 0; c < BLOCK_COLS; c++) {
            /* Empty cells are drawn as well, which wipes tiles left there by earlier blocks. */
            blocks[r][c] = r < rows ? 1 + rand16() % 4 : 0;
            draw_block(r, c);
        }
}

/* Clears the group of same-coloured blocks around (r, c); on_cell sees each one. */
static u16 flood(s16 r, s16 c, u8 colour, void (*on_cell)(s16 r, s16 c))
{
    u16 n;
    /* The colour passed in must not be 0: emptied cells would match it and the recursion would not
       end. */
    if (r < 0 || r >= BLOCK_ROWS || c < 0 || c >= BLOCK_COLS || blocks[r][c] != colour)
        return 0;
    /* Emptied before the neighbours are visited, so that they do not come back here, and before
       on_cell, so that draw_block finds 0 and blanks the cell. */
    blocks[r][c] = 0;
    on_cell(r, c);
    n = 1;
    n += flood(r - 1, c, colour, on_cell);
    n += flood(r + 1, c, colour, on_cell);
    n += flood(r, c - 1, colour, on_cell);
    n += flood(r, c + 1, colour, on_cell);
    return n;
}

int block_hit(s16 x, s16 y)
{
    /* A cell is 16 pixels wide and 8 high, as draw_block lays it out. The shifts round down, so x
       = -5 gives column -1 and is rejected, where a division would give 0. */
    s16 r = (y >> 3) - BLOCK_TOP_ROW, c = x >> 4;
    u16 n;
    if (r < 0 || r >= BLOCK_ROWS || c < 0 || c >= BLOCK_COLS || !blocks[r][c])
        return 0;
    VISIT(PATH_FLOOD);
    n = flood(r, c, blocks[r][c], draw_block);
    /* The square favours large groups: one block earns 10 points, five together 250. */
    game.score += (u32)n * n * 10;
    return 1;
}

void stage_start(u8 stage)
{
    /* The stage number indexes the table directly, so it must be below STAGE_COUNT. */
    game.pc = stage_scripts[stage];
    game.depth = 0;
    game.script_done = 0;
    game.script_wait = 0;
    game.enemy_speed = 16;
    game.fire_rate = 0;
    game.armor = 0;
    blocks_clear();
}

/* Runs the stage's script up to its next wait. */
void script_step(void)
{
    const u8 *pc = game.pc;
    if (game.script_done)
        return;
    /* A wait of 30 uses up the next 30 calls; the script goes on at the 31st. */
    if (game.script_wait) {
        game.script_wait--;
        return;
    }
    /* Opcodes run back to back within one call, so a script must reach a wait or its end. An exit
       that is to resume has to store the local pc. */
    for (;;) {
        u8 op = *pc++;
        switch (op) {
        case OP_END:
            VISIT(PATH_OP_END);
            game.script_done = 1;
            game.pc = pc;
            return;
        case OP_WAIT:
            VISIT(PATH_OP_WAIT);
            game.script_wait = *pc++;
            game.pc = pc;
            return;
        case OP_SPAWN:
            VISIT(PATH_OP_SPAWN);
            spawn_enemy(pc[0], pc[1] * 2 * SUB, -16 * SUB);
            pc += 2;
            break;
        case OP_ROW: {
            u8 pattern = pc[0], count = pc[1], i;
            s16 x = pc[2] * 2, step = pc[3] * 2;
            VISIT(PATH_OP_ROW);
            /* Each enemy starts 12 pixels above the one before. The row in stage1 gets x 60, 110,
               160, 210 and 260, with y going from -16 to -64. */
            for (i = 0; i < count; i++)
                spawn_enemy(pattern, (x + i * step) * SUB, (-16 - i * 12) * SUB);
            pc += 4;
            break;
        }
        case OP_REPEAT:
            VISIT(PATH_OP_REPEAT);
            game.counts[game.depth] = *pc++;
            game.stack[game.depth++] = pc;
            break;
        case OP_NEXT:
            VISIT(PATH_OP_NEXT);
            /* Tested after the body: a count of 3 goes 2, 1, 0, giving three passes before the
               entry is popped. */
            if (--game.counts[game.depth - 1])
                pc = game.stack[game.depth - 1];
            else
                game.depth--;
            break;
        case OP_SPEED:
            VISIT(PATH_OP_SPEED);
            game.enemy_speed = *pc++;
            break;
        case OP_FIRE:
            VISIT(PATH_OP_FIRE);
            game.fire_rate = *pc++;
            break;
        case OP_BLOCKS:
            VISIT(PATH_OP_BLOCKS);
            blocks_build(*pc++);
            break;
        case OP_TEXT: {
            const char *text = messages[*pc++];
            VISIT(PATH_OP_TEXT);
            fix_puts(20 - 8, 14, 5, text);
            timer_after(60, erase_row, 14);
            break;
        }
        case OP_CALL:
            VISIT(PATH_OP_CALL);
            game.counts[game.depth] = 0;
            /* The return position skips the operand. A repeat opened in a sub-script must close
               before OP_RETURN, which pops whatever is on top. */
            game.stack[game.depth++] = pc + 1;
            pc = sub_scripts[*pc];
            break;
        case OP_RETURN:
            VISIT(PATH_OP_RETURN);
            pc = game.stack[--game.depth];
            break;
        case OP_WAIT_CLEAR:
            VISIT(PATH_OP_WAIT_CLEAR);
            if (count_objects(KIND_ENEMY)) {
                /* Steps back onto the opcode itself, so the next call counts the enemies again. */
                game.pc = pc - 1;
                return;
            }
            break;
        case OP_BONUS:
            VISIT(PATH_OP_BONUS);
            spawn(KIND_BONUS, *pc++ * 2 * SUB, -8 * SUB);
            break;
        case OP_ARMOR:
            VISIT(PATH_OP_ARMOR);
            game.armor = *pc++;
            break;
        default:
            game.script_done = 1;
            return;
        }
    }
}
