/* Corpus Blaster: a small shooting game for the compiled-C corpus set. */
#ifndef GAME_H
#define GAME_H
#include "neogeo.h"

typedef unsigned char u8;
typedef signed char s8;
typedef unsigned short u16;
typedef signed short s16;
typedef unsigned long u32;
typedef signed long s32;

#define NULL ((void *)0)
#define COUNT(a) (sizeof(a) / sizeof((a)[0]))

void *memset(void *dst, int value, unsigned long n);
void *memcpy(void *dst, const void *src, unsigned long n);

/* Every path the scripted play has to take: the states, the cases of the switches,
   the handlers. The bottom line counts those taken; the backdrop turns green once
   all are. */
enum path {
    PATH_REQ_INIT, PATH_REQ_EYE, PATH_REQ_RUN,
    PATH_START_P1, PATH_START_P2, PATH_DEMO_END_TITLE, PATH_DEMO_END_ATTRACT, PATH_COIN,
    PATH_STATE_TITLE, PATH_STATE_ATTRACT, PATH_STATE_INTRO, PATH_STATE_PLAY, PATH_STATE_PAUSE,
    PATH_STATE_DOWN, PATH_STATE_CLEAR, PATH_STATE_OVER, PATH_STATE_ENDING, PATH_STATE_ENTRY,
    PATH_STATE_RANKING,
    PATH_OP_END, PATH_OP_WAIT, PATH_OP_SPAWN, PATH_OP_ROW, PATH_OP_REPEAT, PATH_OP_NEXT,
    PATH_OP_SPEED, PATH_OP_FIRE, PATH_OP_BLOCKS, PATH_OP_TEXT, PATH_OP_CALL, PATH_OP_RETURN,
    PATH_OP_WAIT_CLEAR, PATH_OP_BONUS, PATH_OP_ARMOR,
    PATH_PAT_STRAIGHT, PATH_PAT_SINE, PATH_PAT_ZIGZAG, PATH_PAT_DIVE, PATH_PAT_CIRCLE,
    PATH_PAT_STOPGO, PATH_PAT_HOMING, PATH_PAT_SWEEP,
    PATH_FMT_B, PATH_FMT_C, PATH_FMT_D, PATH_FMT_O, PATH_FMT_S, PATH_FMT_U, PATH_FMT_X,
    PATH_UPDATE_PLAYER, PATH_UPDATE_SHOT, PATH_UPDATE_ENEMY, PATH_UPDATE_BULLET,
    PATH_UPDATE_BLAST, PATH_UPDATE_BONUS,
    PATH_HIT_PLAYER, PATH_HIT_SHOT, PATH_HIT_ENEMY, PATH_HIT_ARMOR, PATH_HIT_BULLET,
    PATH_HIT_BONUS,
    PATH_DRAW_PLAYER, PATH_DRAW_SHOT, PATH_DRAW_ENEMY, PATH_DRAW_BULLET, PATH_DRAW_BLAST,
    PATH_DRAW_BONUS,
    PATH_SFX_COIN, PATH_SFX_START, PATH_SFX_BOOM, PATH_SFX_BONUS, PATH_SFX_BOMB,
    PATH_SFX_STOP,
    PATH_TIMER_ERASE, PATH_TIMER_RESPAWN, PATH_TIMER_DROP,
    PATH_HOOK_TITLE, PATH_HOOK_PLAY, PATH_HOOK_RANKING,
    PATH_ENTRY_NEXT, PATH_ENTRY_PREV, PATH_ENTRY_LEFT, PATH_ENTRY_RIGHT, PATH_ENTRY_OK,
    PATH_ENTRY_BACK,
    PATH_INPUT_P1, PATH_INPUT_P2, PATH_INPUT_DEMO,
    PATH_FLOOD, PATH_BOMB, PATH_BOOST, PATH_RESPAWN, PATH_LAST_LIFE, PATH_RANK_NEW,
    PATH_RANK_NONE,
    PATH_COUNT
};
extern u8 visited[(PATH_COUNT + 7) / 8];
#define VISIT(p) (visited[(p) >> 3] |= (u8)(1 << ((p) & 7)))

/* Objects: one sprite each, the sprite number one above the slot. */
enum kind { KIND_NONE, KIND_PLAYER, KIND_SHOT, KIND_ENEMY, KIND_BULLET, KIND_BLAST, KIND_BONUS, KIND_COUNT };
enum pattern { PAT_STRAIGHT, PAT_SINE, PAT_ZIGZAG, PAT_DIVE, PAT_CIRCLE, PAT_STOPGO, PAT_HOMING, PAT_SWEEP };

struct object;
typedef void (*update_fn)(struct object *self);
typedef void (*hit_fn)(struct object *self, struct object *other);

struct object {
    u8 kind;
    u8 pattern;
    s16 x, y;    /* centre, 1/16 pixel */
    s16 vx, vy;
    s16 ax, ay;  /* anchor of the movement pattern */
    s16 age;
    s16 hp;
    s16 flash;   /* frames left of a hit flash, or of the player's invulnerability */
    update_fn update;
    hit_fn on_hit;
};

#define MAX_OBJECTS 40
#define SUB 16 /* sub-pixels a pixel */
extern struct object objects[MAX_OBJECTS];

/* The game's states, in the order of the state table. */
enum state {
    ST_TITLE, ST_ATTRACT, ST_INTRO, ST_PLAY, ST_PAUSE, ST_DOWN, ST_CLEAR, ST_OVER,
    ST_ENDING, ST_ENTRY, ST_RANKING, STATE_COUNT
};

enum sound { SFX_COIN, SFX_START, SFX_BOOM, SFX_BONUS, SFX_BOMB, SFX_STOP };

#define SCRIPT_DEPTH 4
#define STAGE_COUNT 2

struct game {
    u8 state, next_state, state_pending;
    u8 side;       /* 1 or 2: whose buttons play */
    u8 demo;       /* the attract mode's own play */
    u8 boost;
    u8 lives, bombs, stage;
    u8 player_down;
    u16 state_frames;
    u16 fire_cooldown;
    u16 sound_cooldown;
    u32 score;
    u32 hi_score;
    u32 bonus;
    u32 frame;
    u32 rng;
    u8 (*read_input)(u8 *pressed); /* where the player's buttons come from */
    /* the stage script */
    const u8 *pc;
    const u8 *stack[SCRIPT_DEPTH];
    u8 counts[SCRIPT_DEPTH];
    u8 depth;
    u8 script_done;
    u16 script_wait;
    s16 enemy_speed;
    u16 fire_rate;
    u8 armor;
    u8 demo_step;
    u16 demo_left;
    u8 demo_held;
    /* set by the system ROM's calls, taken by the main loop */
    volatile u8 start_request;
    volatile u8 demo_end_request;
    /* name entry */
    char name[4];
    u8 cursor;
};
extern struct game game;

/* main.c */
void set_state(u8 state);
void timer_after(u16 frames, void (*fn)(u16 arg), u16 arg);
void play_sound(u8 effect);
u16 rand16(void);

/* objects.c */
void objects_clear(void);
struct object *spawn(u8 kind, s16 x, s16 y);
struct object *spawn_enemy(u8 pattern, s16 x, s16 y);
void spawn_player(void);
struct object *find_player(void);
void objects_update(void);
void objects_collide(void);
void objects_draw(void);
u16 for_each_object(u8 kind, void (*fn)(struct object *o, void *arg), void *arg);
u16 count_objects(u8 kind);
void drop_bomb(void);
void drop_bonus_later(s16 x, s16 y);

/* stage.c */
#define BLOCK_ROWS 4
#define BLOCK_COLS 20
#define BLOCK_TOP_ROW 4 /* visible fix row of the first block row */
extern u8 blocks[BLOCK_ROWS][BLOCK_COLS];
void stage_start(u8 stage);
void script_step(void);
int block_hit(s16 x, s16 y);
void blocks_clear(void);

/* text.c */
void fix_puts(u8 col, u8 row, u8 palette, const char *text);
void fix_printf(u8 col, u8 row, u8 palette, const char *format, ...);
void fix_fill(u8 col, u8 row, u8 count, u16 tile);
void fix_clear_row(u8 row);
void queue_message(const void *list);

/* rank.c */
#define RANK_COUNT 5
struct rank_entry {
    u32 score;
    char name[4];
    u8 stage;
    u8 side;
};
extern struct rank_entry ranking[RANK_COUNT + 1];
void rank_reset(void);
int rank_qualifies(u32 score);
void rank_insert(u32 score, const char *name, u8 stage, u8 side);
void rank_show(void);
void name_entry_start(void);
int name_entry_update(void);

#endif
