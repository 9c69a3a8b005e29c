/* Objects: the player, shots, enemies and their movement patterns, bullets, blasts
   and bonus items. Each carries its update and hit handlers; collisions call them. */
#include "game.h"

/* Keeps every moving thing in one fixed array and runs it through per-kind handler functions. Slot
   0 belongs to the player, and spawn hands out the others. In a frame of play objects_update ages
   and moves each live object, objects_collide then calls the hit handlers of both partners in a
   collision, and objects_draw turns slot i into sprite i + 1. A slot is live while its kind is
   set, so a handler may remove its own object at any time and loops must look at the kind again.
   Positions and speeds are in sixteenths of a pixel. */
struct object objects[MAX_OBJECTS];

#define PLAYER_SLOT 0
#define SCREEN_W 320
#define SCREEN_H 224

/* sin(2 pi i / 64) * 64 */
static const s8 sine[64] = {
    0,   6,   12,  19,  24,  30,  36,  41,  45,  49,  53,  56,  59,  61,  63,  64,
    64,  64,  63,  61,  59,  56,  53,  49,  45,  41,  36,  30,  24,  19,  12,  6,
    0,   -6,  -12, -19, -24, -30, -36, -41, -45, -49, -53, -56, -59, -61, -63, -64,
    -64, -64, -63, -61, -59, -56, -53, -49, -45, -41, -36, -30, -24, -19, -12, -6,
};

/* Only the kind is cleared. The other fields stay readable until the next spawn takes the slot,
   which can happen at once. */
static void remove_object(struct object *o)
{
    o->kind = KIND_NONE;
}

static int offscreen(const struct object *o)
{
    /* The wider margin above, 40 pixels against 16, leaves room for what enters from the top. */
    return o->x < -16 * SUB || o->x > (SCREEN_W + 16) * SUB || o->y < -40 * SUB ||
           o->y > (SCREEN_H + 16) * SUB;
}

static void blast_at(s16 x, s16 y)
{
    spawn(KIND_BLAST, x, y);
}

/* Update handlers, one per kind. */
static void fire_shot(struct object *player)
{
    struct object *shot;
    /* At most four shots fly at once. Returning here leaves the cooldown alone, so a held button
       fires as soon as one is gone. */
    if (count_objects(KIND_SHOT) >= 4)
        return;
    shot = spawn(KIND_SHOT, player->x, player->y - 10 * SUB);
    if (shot)
        shot->vy = -6 * SUB;
    game.fire_cooldown = 8;
}

static void player_update(struct object *o)
{
    u8 pressed, held;
    s16 speed;
    VISIT(PATH_UPDATE_PLAYER);
    held = game.read_input(&pressed);
    if (pressed & JOY_C) {
        VISIT(PATH_BOOST);
        /* Toggled on the press, so each press of C switches the speed once, however long it is
           held. */
        game.boost ^= 1;
    }
    speed = game.boost ? 3 * SUB : 2 * SUB;
    /* The limit is tested before the step, so a boosted player at 17 pixels still moves and ends
       at 14. The limits below behave alike. */
    if ((held & JOY_LEFT) && o->x > 16 * SUB)
        o->x -= speed;
    if ((held & JOY_RIGHT) && o->x < (SCREEN_W - 16) * SUB)
        o->x += speed;
    if ((held & JOY_UP) && o->y > 120 * SUB)
        o->y -= speed;
    if ((held & JOY_DOWN) && o->y < 204 * SUB)
        o->y += speed;
    /* A fresh press fires even during the cooldown; the cooldown only paces a held button. */
    if ((pressed & JOY_A) || ((held & JOY_A) && !game.fire_cooldown))
        fire_shot(o);
    if ((pressed & JOY_B) && game.bombs) {
        game.bombs--;
        drop_bomb();
    }
    if (o->flash)
        o->flash--;
}

static void shot_update(struct object *o)
{
    VISIT(PATH_UPDATE_SHOT);
    o->y += o->vy;
    if (o->y < 8 * SUB || block_hit(o->x >> 4, o->y >> 4))
        remove_object(o);
}

static void fire_bullet(const struct object *from)
{
    struct object *player = find_player(), *b;
    s16 dx, dy, d;
    if (!player || count_objects(KIND_BULLET) >= 8)
        return;
    b = spawn(KIND_BULLET, from->x, from->y + 8 * SUB);
    if (!b)
        return;
    /* aimed: the step towards the player, scaled to 2.5 pixels a frame */
    dx = (player->x - b->x) >> 4;
    /* Whole pixels are enough here. With the player 30 right and 90 down, d is 120 and the speeds
       become 30*40/120 = 10 and 90*40/120 = 30: the two always share about 40 sixteenths between
       them. */
    dy = (player->y - b->y) >> 4;
    d = (dx < 0 ? -dx : dx) + (dy < 0 ? -dy : dy);
    /* Avoids a division by zero when both are at the same pixel. */
    if (d == 0)
        d = 1;
    b->vx = (s32)dx * 40 / d;
    b->vy = (s32)dy * 40 / d;
}

static void move_enemy(struct object *o)
{
    struct object *player;
    switch (o->pattern) {
    case PAT_STRAIGHT:
        VISIT(PATH_PAT_STRAIGHT);
        o->y += o->vy;
        break;
    case PAT_SINE:
        VISIT(PATH_PAT_SINE);
        o->y += o->vy;
        /* Swings 64*3 = 192 sixteenths, or 12 pixels, to each side of the anchor ax, once in 32
           frames. */
        o->x = o->ax + sine[(o->age * 2) & 63] * 3;
        break;
    case PAT_ZIGZAG:
        VISIT(PATH_PAT_ZIGZAG);
        /* Turns around every 24 frames; the age has already been raised, so the first turn comes
           at 24 and not at 0. */
        if (o->age % 24 == 0)
            o->vx = -o->vx;
        o->x += o->vx;
        o->y += o->vy;
        break;
    case PAT_DIVE:
        VISIT(PATH_PAT_DIVE);
        if (o->age < 50) {
            o->y += o->vy;
        } else {
            /* The side is chosen once, at age 50. Without a player the speed given at spawning
               stays. */
            if (o->age == 50 && (player = find_player()) != NULL)
                o->vx = player->x > o->x ? SUB : -SUB;
            o->x += o->vx;
            o->y += 3 * SUB;
        }
        break;
    case PAT_CIRCLE:
        VISIT(PATH_PAT_CIRCLE);
        /* The centre sinks while the enemy circles it. Sixteen table steps ahead turn the sine
           into a cosine, giving an ellipse reaching 24 pixels sideways and 16 up and down, one
           turn in 64 frames. */
        o->ay += o->vy;
        o->x = o->ax + sine[(o->age + 16) & 63] * 6;
        o->y = o->ay + sine[o->age & 63] * 4;
        break;
    case PAT_STOPGO:
        VISIT(PATH_PAT_STOPGO);
        /* Moves for 32 frames, stands for 32, and fires in the middle of each stop, at ages 48,
           112 and so on. The double speed makes up for the stops. */
        if ((o->age >> 5) & 1) {
            if ((o->age & 31) == 16)
                fire_bullet(o);
        } else {
            o->y += o->vy * 2;
        }
        break;
    case PAT_HOMING:
        VISIT(PATH_PAT_HOMING);
        player = find_player();
        /* Steers in small steps up to about 2 pixels a frame and stops steering 32 pixels above
           the player, so the last stretch can be dodged. */
        if (player && o->y < player->y - 32 * SUB) {
            if (player->x > o->x && o->vx < 2 * SUB)
                o->vx += 2;
            else if (player->x < o->x && o->vx > -2 * SUB)
                o->vx -= 2;
        }
        o->x += o->vx;
        o->y += o->vy;
        break;
    case PAT_SWEEP:
        VISIT(PATH_PAT_SWEEP);
        o->x += o->vx;
        /* The next step, of the same size in the other direction, brings it back inside. */
        if (o->x < 16 * SUB || o->x > (SCREEN_W - 16) * SUB)
            o->vx = -o->vx;
        o->y += o->vy;
        break;
    }
}

static void enemy_update(struct object *o)
{
    VISIT(PATH_UPDATE_ENEMY);
    move_enemy(o);
    /* With a rate of 60 it fires at ages 30, 90, 150. A rate of 0 means no fire, and testing it
       first also keeps the remainder from dividing by zero. */
    if (game.fire_rate && o->age % game.fire_rate == game.fire_rate / 2 && o->y < 150 * SUB)
        fire_bullet(o);
    if (o->flash)
        o->flash--;
    /* The first 60 frames are exempt, so an enemy that starts outside the margins has time to come
       in. */
    if (o->age > 60 && offscreen(o))
        remove_object(o);
}

static void bullet_update(struct object *o)
{
    VISIT(PATH_UPDATE_BULLET);
    o->x += o->vx;
    o->y += o->vy;
    if (offscreen(o))
        remove_object(o);
}

static void blast_update(struct object *o)
{
    VISIT(PATH_UPDATE_BLAST);
    /* 32 frames are the eight blast tiles at four frames each, played once. */
    if (o->age >= 32)
        remove_object(o);
}

/* A bonus drifts down to the player's row and waits there a while. */
static void bonus_update(struct object *o)
{
    VISIT(PATH_UPDATE_BONUS);
    if (o->y < 190 * SUB)
        o->y += SUB / 2;
    else if (o->age > 900)
        o->y += SUB;
    /* Sways 2 pixels to each side of the anchor. */
    o->x = o->ax + sine[(o->age * 3) & 63] / 2;
    if (offscreen(o))
        remove_object(o);
}

/* Hit handlers: self was hit by other. */
static void player_hit(struct object *self, struct object *other)
{
    /* A bonus does no harm, and neither does anything else while the flash after spawning lasts or
       during the demo. */
    VISIT(PATH_HIT_PLAYER);
    if (other->kind == KIND_BONUS || self->flash || game.demo)
        return;
    blast_at(self->x, self->y);
    play_sound(SFX_BOOM);
    remove_object(self);
    /* Only a flag: play_frame changes the state once the whole collision pass is over. */
    game.player_down = 1;
}

static void shot_hit(struct object *self, struct object *other)
{
    (void)other;
    VISIT(PATH_HIT_SHOT);
    remove_object(self);
}

/* Indexed by movement pattern, so it needs one entry per pattern in the order of their numbers. */
static const u16 enemy_points[] = {100, 150, 120, 200, 250, 180, 300, 160};

static void enemy_hit(struct object *self, struct object *other)
{
    (void)other;
    VISIT(PATH_HIT_ENEMY);
    /* An ordinary enemy has 1 point and falls to the first hit. */
    if (--self->hp > 0) {
        self->flash = 4;
        return;
    }
    game.score += enemy_points[self->pattern];
    /* The blast is spawned while self still holds its slot. Were self removed first, the blast
       could take that slot and wipe the position and pattern read below. */
    blast_at(self->x, self->y);
    play_sound(SFX_BOOM);
    if (self->pattern == PAT_HOMING || self->pattern == PAT_CIRCLE)
        drop_bonus_later(self->x, self->y);
    remove_object(self);
}

/* An armoured enemy shrugs off hits until its armour is gone, then takes them as any other. */
static void armor_hit(struct object *self, struct object *other)
{
    VISIT(PATH_HIT_ARMOR);
    self->flash = 6;
    /* Changing the handler ends the armour. With game.armor at 2 an enemy starts with 4 points:
       two hits land here, the next two in enemy_hit, and the last destroys it. objects_draw also
       tells armoured enemies by this pointer. */
    if (--self->hp <= 2)
        self->on_hit = enemy_hit;
    (void)other;
}

static void bullet_hit(struct object *self, struct object *other)
{
    (void)other;
    VISIT(PATH_HIT_BULLET);
    remove_object(self);
}

static void bonus_hit(struct object *self, struct object *other)
{
    if (other->kind != KIND_PLAYER)
        return;
    VISIT(PATH_HIT_BONUS);
    game.bombs++;
    game.score += 500;
    play_sound(SFX_BONUS);
    remove_object(self);
}

/* Both tables are indexed by kind and must follow its numbering. Blasts have no hit handler, so
   they must not be named in a collide call. */
static const update_fn update_by_kind[KIND_COUNT] = {
    NULL, player_update, shot_update, enemy_update, bullet_update, blast_update, bonus_update,
};
static const hit_fn hit_by_kind[KIND_COUNT] = {
    NULL, player_hit, shot_hit, enemy_hit, bullet_hit, NULL, bonus_hit,
};

void objects_clear(void)
{
    memset(objects, 0, sizeof objects);
}

/* Searches from slot 1, so the player's slot is never given away. Returns NULL when the array is
   full, and callers must expect that. The memset clears age, speeds and flash left by the previous
   owner. */
struct object *spawn(u8 kind, s16 x, s16 y)
{
    struct object *o;
    for (o = objects + PLAYER_SLOT + 1; o < objects + MAX_OBJECTS; o++)
        if (o->kind == KIND_NONE) {
            memset(o, 0, sizeof *o);
            o->kind = kind;
            o->x = o->ax = x;
            o->y = o->ay = y;
            o->hp = 1;
            o->update = update_by_kind[kind];
            o->on_hit = hit_by_kind[kind];
            return o;
        }
    return NULL;
}

struct object *spawn_enemy(u8 pattern, s16 x, s16 y)
{
    struct object *o = spawn(KIND_ENEMY, x, y);
    if (!o)
        return NULL;
    o->pattern = pattern;
    o->vy = game.enemy_speed;
    /* Starts towards the middle of the screen: rightwards from the left half, leftwards from the
       right. */
    o->vx = (x < SCREEN_W * SUB / 2) ? SUB : -SUB;
    if (game.armor) {
        o->hp = 2 + game.armor;
        o->on_hit = armor_hit;
    }
    return o;
}

void spawn_player(void)
{
    /* Overwrites slot 0 whatever it holds, so unlike spawn this cannot fail. */
    struct object *o = &objects[PLAYER_SLOT];
    memset(o, 0, sizeof *o);
    o->kind = KIND_PLAYER;
    o->x = SCREEN_W / 2 * SUB;
    o->y = 190 * SUB;
    o->hp = 1;
    /* 90 frames of blinking, during which player_hit ignores hits. */
    o->flash = 90;
    o->update = update_by_kind[KIND_PLAYER];
    o->on_hit = hit_by_kind[KIND_PLAYER];
}

struct object *find_player(void)
{
    return objects[PLAYER_SLOT].kind == KIND_PLAYER ? &objects[PLAYER_SLOT] : NULL;
}

void objects_update(void)
{
    struct object *o;
    /* An object spawned by a handler into a higher slot gets its first update in this same pass,
       one in a lower slot in the next frame. */
    for (o = objects; o < objects + MAX_OBJECTS; o++)
        if (o->kind) {
            o->age++;
            o->update(o);
        }
}

/* fn may remove the object it is given or spawn others; a new one of the same kind in a higher
   slot would be visited too. Returns the number of calls. */
u16 for_each_object(u8 kind, void (*fn)(struct object *o, void *arg), void *arg)
{
    struct object *o;
    u16 n = 0;
    for (o = objects; o < objects + MAX_OBJECTS; o++)
        if (o->kind == kind) {
            fn(o, arg);
            n++;
        }
    return n;
}

static void count_one(struct object *o, void *arg)
{
    (void)o;
    ++*(u16 *)arg;
}

u16 count_objects(u8 kind)
{
    u16 n = 0;
    for_each_object(kind, count_one, &n);
    return n;
}

static void bomb_one(struct object *o, void *arg)
{
    u32 *points = arg;
    /* A flat 50 points for an enemy of whatever pattern or armour, none for a bullet. */
    if (o->kind == KIND_ENEMY)
        *points += 50;
    blast_at(o->x, o->y);
    remove_object(o);
}

void drop_bomb(void)
{
    u32 points = 0;
    VISIT(PATH_BOMB);
    for_each_object(KIND_ENEMY, bomb_one, &points);
    for_each_object(KIND_BULLET, bomb_one, &points);
    game.score += points;
    play_sound(SFX_BOMB);
}

static void drop_bonus(u16 arg)
{
    VISIT(PATH_TIMER_DROP);
    /* Undoes the packing done in drop_bonus_later. */
    spawn(KIND_BONUS, (s16)(arg >> 8) * 2 * SUB, (s16)(arg & 0xFF) * SUB);
}

void drop_bonus_later(s16 x, s16 y)
{
    /* A timer carries just 16 bits, so both coordinates are squeezed into a byte each, x in steps
       of 2 pixels because the screen is wider than 255. The point 200, 90 becomes 100 and 90,
       packed as 0x645A, and drop_bonus turns it back into 200, 90; an odd x loses one pixel. */
    u16 px = (u16)(x >> 5) & 0xFF, py = (u16)(y >> 4) & 0xFF;
    timer_after(20, drop_bonus, px << 8 | py);
}

/* Pairs of kinds that collide, and how close their centres must come. */
static void collide(u8 kind_a, u8 kind_b, s16 reach)
{
    struct object *a, *b;
    for (a = objects; a < objects + MAX_OBJECTS; a++) {
        if (a->kind != kind_a)
            continue;
        for (b = objects; b < objects + MAX_OBJECTS; b++) {
            s16 dx, dy;
            if (b->kind != kind_b)
                continue;
            dx = a->x - b->x;
            dy = a->y - b->y;
            if (dx < 0)
                dx = -dx;
            if (dy < 0)
                dy = -dy;
            /* A square test: both distances must be below the reach. */
            if (dx < reach && dy < reach) {
                a->on_hit(a, b);
                /* Called even if the first handler removed a or ignored the hit, so an enemy is
                   also damaged by a player who is still protected. */
                b->on_hit(b, a);
                /* A shot is spent on its first enemy. The test is for a changed kind, not for an
                   empty slot, because the enemy's blast may already have moved into the shot's
                   place. */
                if (a->kind != kind_a)
                    break;
            }
        }
    }
}

void objects_collide(void)
{
    /* Shots go first, so an enemy destroyed in this frame can no longer hit the player. */
    collide(KIND_SHOT, KIND_ENEMY, 10 * SUB);
    collide(KIND_PLAYER, KIND_ENEMY, 12 * SUB);
    collide(KIND_PLAYER, KIND_BULLET, 6 * SUB);
    collide(KIND_PLAYER, KIND_BONUS, 14 * SUB);
}

/* Sprites: tile and attribute (SCB1), zoom (SCB2), y and height (SCB3), x (SCB4). */
static void sprite_set(u16 sprite, u16 tile, u16 attr, u16 tiles, u16 zoom, s16 x, s16 y)
{
    u16 i;
    /* The video address moves on by 1 after each write, so the loop can write tile and attribute
       in turn. */
    REG_VRAMMOD = 1;
    REG_VRAMADDR = SCB1 + sprite * 64;
    for (i = 0; i < tiles; i++) {
        REG_VRAMRW = tile + i;
        REG_VRAMRW = attr;
    }
    REG_VRAMADDR = SCB2 + sprite;
    REG_VRAMRW = zoom;
    REG_VRAMADDR = SCB3 + sprite;
    /* The hardware counts y upwards from 496 in the top nine bits, with the height in tiles below:
       y 180 and one tile give 316 << 7 | 1 = 0x9E01. */
    REG_VRAMRW = ((496 - y) & 0x1FF) << 7 | tiles;
    REG_VRAMADDR = SCB4 + sprite;
    /* Nine bits, so a slightly negative x wraps and the sprite slides in from the left edge. */
    REG_VRAMRW = (x & 0x1FF) << 7;
}

static void sprite_hide(u16 sprite)
{
    REG_VRAMADDR = SCB3 + sprite;
    /* A height of 0 tiles draws nothing. */
    REG_VRAMRW = 0;
}

void objects_draw(void)
{
    u16 i;
    for (i = 0; i < MAX_OBJECTS; i++) {
        struct object *o = &objects[i];
        /* From the centre to the top left corner of a 16-pixel picture. */
        s16 x = (o->x >> 4) - 8, y = (o->y >> 4) - 8;
        switch (o->kind) {
        case KIND_PLAYER:
            VISIT(PATH_DRAW_PLAYER);
            /* Blinks in turns of four frames while protected. */
            if (o->flash & 4)
                sprite_hide(i + 1);
            else
                sprite_set(i + 1, 5, 16 << 8, 1, 0x0FFF, x, y);
            break;
        case KIND_SHOT:
            VISIT(PATH_DRAW_SHOT);
            /* The zoom shrinks the tile to 4 by 4 pixels, and the extra 6 keeps it centred. */
            sprite_set(i + 1, 1, 17 << 8, 1, 0x033F, x + 6, y + 6);
            break;
        case KIND_ENEMY:
            VISIT(PATH_DRAW_ENEMY);
            /* Two tiles at half height make a 16-pixel square. A hit flash takes precedence over
               the armour's colours. */
            sprite_set(i + 1, 2, (o->flash ? 21 : o->on_hit == armor_hit ? 19 : 18) << 8, 2, 0x0F7F, x, y);
            break;
        case KIND_BULLET:
            VISIT(PATH_DRAW_BULLET);
            sprite_set(i + 1, 2, 20 << 8, 2, 0x053F, x + 5, y + 5);
            break;
        case KIND_BLAST:
            VISIT(PATH_DRAW_BLAST);
            /* Flattens as it ages. The age stays below 32 here, so at most 124 is taken off and
               the width in the upper byte is untouched. */
            sprite_set(i + 1, 8 + ((o->age >> 2) & 7), 21 << 8, 1, 0x0FFF - (o->age << 2), x, y);
            break;
        case KIND_BONUS:
            VISIT(PATH_DRAW_BONUS);
            sprite_set(i + 1, 6, 22 << 8, 1, 0x0FFF, x, y);
            break;
        default:
            /* A free slot must be hidden each time, or the picture of its last object would stay
               on the screen. */
            sprite_hide(i + 1);
            break;
        }
    }
}
