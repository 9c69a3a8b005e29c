#!/usr/bin/env python3
"""Writes a synthetic ROM set in the game's layout, for measuring the
translator and the build at the game's scale.

913-p1.p1 (1 MB), 913-p2.sp2 (2 MB, code in bank 0) and sp-s2.sp1 (128 KB),
byte-swapped as the game's files are, hold generated 68000 code with the
game's count of routines and entry points in each region:

    region                 routines  entries  lowest-highest entry
    first program ROM         5,774    9,176  0x000122-0x0DFB46
    second ROM, bank 0        1,068    1,299  0x200000-0x2F08C0
    system ROM                  476    1,631  0xC00400-0xC1B850

with 6,030 single-entry routines and one routine of 162 entries. The code is
made like a game's: routines called by JSR and BSR, loops closed by DBcc and
Bcc, jump tables of three kinds, moves in every addressing mode, ALU, shifts,
bit operations, MOVEM, the odd multiply and divide, status-register writes
and traps, with data tables between the routines. It also runs: the system
ROM starts the machine and hands it to the cartridge, whose main loop runs one
group of its tasks a frame, kicks the watchdog and waits for the vblank. Every
data access stays inside work RAM or reads ROM and I/O, every divisor is
nonzero, every call returns and every interrupt handler returns with RTE.

The generator writes 68000 assembly, assembles and links it with the m68k
binutils, and checks that every routine landed at the address it planned; it
writes the planned roots to WORK/roots.txt. The same seed gives the same files.
"""

import argparse
import itertools
import os
import random
import subprocess
import sys
import time

# ---------------------------------------------------------------- machine

WORK_RAM_TOP = 0x10F300  # initial stack
WATCHDOG = 0x300001
P1_INPUT = 0x300000
STATUS_INPUT = 0x320001
LSPC_MODE = 0x3C0006
LSPC_ACK = 0x3C000C
VECTORS_CART = 0x3A0013
ROMS_CART = 0x3A001B
BANK_SELECT = 0x2FFFF0
BACKDROP = 0x401FFE

# Cartridge variables below DATA_LO; the generated code reads and writes only
# DATA_LO-DATA_HI, and A5 holds A5_BASE everywhere after start-up.
FRAME = 0x100000         # word: vblanks since start
VBLANK_FLAG = 0x100002   # byte: set by the vblank handler
BOOTS = 0x10FE00         # word: system ROM starts, kept across a watchdog reset
STEPS, STEP_COUNT = 0x100100, 0x780  # words: the jump tables' step counters
DATA_LO, DATA_HI = 0x101000, 0x10D000
A5_BASE = 0x108000
POINTER_LO, POINTER_HI = DATA_LO + 0x800, DATA_HI - 0x800  # bases of pointers that drift
MAX_DRIFT = 0x300

# Per region: address range, where entries lie, and the counts to reach.
REGIONS = {
    "p1": dict(section=".p1", base=0x000000, size=0x100000, last_entry=0x0DFB46,
               routines=5774, entries=9176, multi=900),
    "p2": dict(section=".p2", base=0x200000, size=0x100000, last_entry=0x2F08C0,
               routines=1068, entries=1299, multi=120),
    "sys": dict(section=".sys", base=0xC00000, size=0x20000, last_entry=0xC1B850,
                routines=476, entries=1631, multi=268),
}
BIG_ENTRIES = 162          # the routine with the most entries
SYSTEM_SERVICES = 12       # the system ROM's call table at 0xC00402, 6 bytes apart
TASK_GROUPS = 16           # the big routine runs one group of calls a frame

step_counters = itertools.count()
CONDITIONS = ["hi", "ls", "cc", "cs", "ne", "eq", "vc", "vs", "pl", "mi", "ge", "lt", "gt", "le"]


# ---------------------------------------------------------------- plan

class Routine:
    """One routine as the translator will see it: a root and its entries."""

    def __init__(self, region, kind, extra=0):
        self.region = region
        self.kind = kind          # "multi" or "leaf"
        self.extra = extra        # planned entries besides the root
        self.name = None
        self.role = "plain"       # leaf: plain, tail, wtable, ltable, btable
        self.cases = []           # leaf dispatcher: targets (btable: its slot routines)
        self.tail = None          # leaf tail: JMP target
        self.slot_of = None       # btable slot: its dispatcher
        self.calls = []           # multi: call slots
        self.loops = 0
        self.sr_writes = 0
        self.traps = 0
        self.level = None         # multi: depth in the call tree
        self.fixed = False        # hand-written: start-up, handlers, stubs


class Slot:
    """A call site in a multi-entry routine: JSR/BSR to one routine, or JSR
    (An) through a table of several."""

    def __init__(self, owner, table=False):
        self.owner = owner
        self.table = table
        self.target = None
        self.cases = []
        self.form = "absl"        # absl, bsr or pcrel; see choose_call_forms


def spread(rng, count, total, minimum, cap):
    """count numbers of at least minimum, at most cap, adding up to total,
    skewed like routine sizes are."""
    weights = [rng.lognormvariate(0, 1.0) for _ in range(count)]
    scale = (total - minimum * count) / sum(weights)
    values = [min(cap, minimum + int(w * scale)) for w in weights]
    missing = total - sum(values)
    while missing != 0:
        i = rng.randrange(count)
        step = 1 if missing > 0 else -1
        if minimum <= values[i] + step <= cap:
            values[i] += step
            missing -= step
    return values


def compose_multi(rng, r):
    """Splits a multi-entry routine's extra entries into calls, loops,
    status-register writes and traps."""
    left = r.extra
    if left >= 4 and rng.random() < 0.08:
        r.sr_writes, left = 2, left - 2
    elif left >= 2 and rng.random() < 0.03:
        r.sr_writes, left = 1, left - 1
    if left >= 2 and rng.random() < 0.03:
        r.traps, left = 1, left - 1
    for _ in range(left):
        if rng.random() < 0.24:
            r.loops += 1
        else:
            r.calls.append(Slot(r, table=rng.random() < 0.04))


class Plan:
    def __init__(self, rng):
        self.rng = rng
        self.routines = {name: [] for name in REGIONS}
        self.fixed = {}

    def add(self, region, kind, extra=0):
        r = Routine(region, kind, extra)
        self.routines[region].append(r)
        return r

    def build(self):
        rng = self.rng
        # Hand-written routines, counted in their regions.
        f = self.fixed
        for name in ("header_user", "header_start", "header_demo", "header_coin", "exception", "timer",
                     "level3", "trap0", "trap1", "trap2", "trap3"):
            f[name] = self.add("p1", "leaf")
        f["start"] = self.add("p1", "multi", 6)
        f["vblank"] = self.add("p1", "multi", 3)
        big = f["big"] = self.add("p1", "multi", BIG_ENTRIES - 1)
        for i in range(SYSTEM_SERVICES):
            f["stub%d" % i] = self.add("sys", "leaf")
        for name in ("sys_exception", "sys_vblank", "sys_timer", "sys_level3"):
            f[name] = self.add("sys", "leaf")
        f["sys_reset"] = self.add("sys", "multi", 4)
        for r in f.values():
            r.fixed = True

        # The rest, to the table's counts.
        for region, g in REGIONS.items():
            have = self.routines[region]
            fixed_multi = [r for r in have if r.kind == "multi"]
            multi = g["multi"] - len(fixed_multi)
            leaves = g["routines"] - g["multi"] - (len(have) - len(fixed_multi))
            extra = g["entries"] - g["routines"] - sum(r.extra for r in fixed_multi)
            for k in spread(rng, multi, extra, 1, 60):
                compose_multi(rng, self.add(region, "multi", k))
            for _ in range(leaves):
                self.add(region, "leaf")

        # The fixed multi-entry routines' parts.
        f["start"].sr_writes, f["start"].loops = 2, 3
        f["start"].calls = [Slot(f["start"])]
        f["vblank"].calls = [Slot(f["vblank"]) for _ in range(3)]
        f["sys_reset"].sr_writes, f["sys_reset"].loops = 1, 1
        f["sys_reset"].calls = [Slot(f["sys_reset"]) for _ in range(2)]
        big.sr_writes, big.traps, big.loops = 2, 1, 8
        big.calls = [Slot(big) for _ in range(BIG_ENTRIES - 1 - 11)]

        self.name_routines()
        self.link_calls()

    def name_routines(self):
        for region, rs in self.routines.items():
            for i, r in enumerate(rs):
                r.name = "%s_%04d" % (region, i)
        for name, r in self.fixed.items():
            r.name = name

    def generic(self, region, kind):
        return [r for r in self.routines[region] if r.kind == kind and not r.fixed]

    def link_calls(self):
        """Who calls whom. Multi-entry routines form a tree under the big
        routine (cartridge) and under the system services (system ROM), so
        that every routine is reached and nothing recurses; leaves are
        reached by call slots, jump tables and tail jumps."""
        rng, f = self.rng, self.fixed
        big = f["big"]
        # The cartridge header's entries and the system ROM's call table.
        f["header_user"].tail = f["start"]
        leaves_p1 = self.generic("p1", "leaf")
        rng.shuffle(leaves_p1)
        for name in ("header_start", "header_demo", "header_coin"):
            f[name].tail = leaves_p1.pop()
        services = self.generic("sys", "multi")
        rng.shuffle(services)
        services, sys_pool = services[:SYSTEM_SERVICES], services[SYSTEM_SERVICES:]
        for i, s in enumerate(services):
            f["stub%d" % i].tail = s
            s.level = 1
            # The big routine calls each service from one of its groups.
            big.calls[i * len(big.calls) // SYSTEM_SERVICES].target = f["stub%d" % i]
        for r in f.values():
            if r.role == "plain" and r.tail is not None:
                r.role = "tail"

        # Multi-entry routines, breadth first: the pool's routines with the
        # most call slots go nearest the top.
        free = []  # call slots left for leaves, top first
        def tree(tops, pools, share):
            queue = [(s, t) for t in tops for s in t.calls if not s.table and s.target is None]
            for p in pools:
                p.sort(key=lambda r: -len(r.calls))
            head = 0
            while head < len(queue) or any(pools):
                if head < len(queue):
                    slot, caller = queue[head]
                    head += 1
                    if not any(pools) or rng.random() > share:
                        free.append(slot)
                        continue
                else:  # every slot seen: cover the rest from the slots left for leaves
                    slot = free.pop(0)
                    caller = slot.owner
                pool = pick_pool(pools, caller.region)
                callee = pool.pop(0)
                slot.target = callee
                callee.level = (caller.level or 0) + 1
                queue.extend((s, callee) for s in callee.calls if not s.table)

        def pick_pool(pools, region):
            live = [p for p in pools if p]
            same = [p for p in live if p[0].region == region]
            if same and rng.random() < 0.7:
                return same[0]
            return rng.choice(live)

        big.level = 0
        f["start"].calls[0].target = big
        cart_pools = [self.generic("p1", "multi"), self.generic("p2", "multi")]
        tree([big], cart_pools, 0.55)
        cart_free, free[:] = free[:], []
        tree(services, [sys_pool], 0.45)
        sys_free = free[:]
        table_slots = [s for r in self.routines["p1"] + self.routines["p2"] for s in r.calls if s.table]
        sys_table_slots = [s for r in self.routines["sys"] for s in r.calls if s.table]
        cover_leaves(rng, self, ["p1", "p2"], cart_free, table_slots)
        cover_leaves(rng, self, ["sys"], sys_free, sys_table_slots)
        # The vblank handler and the system ROM's start call plain leaves of their own region.
        plain_p1 = [r for r in self.generic("p1", "leaf") if r.role == "plain" and r.slot_of is None]
        plain_sys = [r for r in self.generic("sys", "leaf") if r.role == "plain" and r.slot_of is None]
        for s in f["vblank"].calls:
            s.target = rng.choice(plain_p1)
        for s in f["sys_reset"].calls:
            s.target = rng.choice(plain_sys)


def cover_leaves(rng, plan, regions, slots, table_slots):
    """Every leaf of these regions gets at least one reference: a call slot, a
    table call's case, a dispatcher's case or a tail jump."""
    leaves = {g: [r for r in plan.generic(g, "leaf") if r.tail is None and not referenced(plan, r)]
              for g in regions}
    for g in regions:
        rng.shuffle(leaves[g])
    rng.shuffle(slots)
    total = sum(len(v) for v in leaves.values())
    called_count = min(total, int(len(slots) * 0.7))
    holders = {g: [] for g in regions}
    rest = {g: [] for g in regions}
    for g in regions:
        n = round(called_count * len(leaves[g]) / total)
        holders[g] = leaves[g][:n]
        rest[g] = leaves[g][n:]
    called = [r for g in regions for r in holders[g]]
    rng.shuffle(called)
    for slot, r in zip(slots, called):
        slot.target = r
    spare = slots[len(called):]
    # Table calls take a few cases each from what is left.
    for slot in table_slots:
        region = slot.owner.region if slot.owner.region in regions else regions[0]
        n = rng.randint(2, 6)
        while len(slot.cases) < n and rest[region]:
            c = rest[region].pop()
            slot.cases.append(c)
            holders[region].append(c)
        while len(slot.cases) < 2:
            slot.cases.append(rng.choice(holders[region]))
    # Dispatchers and tails among the referenced leaves take the rest. The
    # slots of a branch list stay plain: their code follows the list.
    for g in regions:
        candidates = list(holders[g])
        rng.shuffle(candidates)
        while rest[g]:
            if not candidates:
                candidates = [r for r in holders[g] if r.role == "plain"]
                if not candidates:
                    raise SystemExit("error: no leaf left to hold the rest of region %s" % g)
                rng.shuffle(candidates)
            h = candidates.pop()
            if h.role != "plain":
                continue
            if rng.random() < 0.28:
                h.role = "tail"
                h.tail = rest[g].pop()
                continue
            kind = rng.choices(["wtable", "ltable", "btable"], [0.55, 0.25, 0.20])[0]
            n = rng.choice([2, 4, 4, 8, 8]) if kind == "btable" else rng.randint(2, 14)
            if kind == "btable" and len(rest[g]) < n:
                kind = "wtable"
            n = min(n, len(rest[g]))
            h.role = kind
            for _ in range(n):
                c = rest[g].pop()
                h.cases.append(c)
                if kind == "btable":
                    c.slot_of = h
                else:
                    holders[g].append(c)
                    candidates.insert(rng.randrange(len(candidates) + 1), c)
    # Slots left over call popular leaves: a few utilities are called often.
    popular = {g: [r for r in holders[g] if r.slot_of is None] for g in regions}
    for g in regions:
        rng.shuffle(popular[g])
    for slot in spare:
        g = slot.owner.region if slot.owner.region in regions else regions[0]
        if rng.random() < 0.15:
            g = rng.choice(regions)
        pool = popular[g]
        slot.target = pool[int(len(pool) * rng.random() ** 3)]


def referenced(plan, r):
    return any(x.tail is r for x in plan.fixed.values())


# ---------------------------------------------------------------- code

class Writer:
    """Writes one routine's instructions with their sizes, keeping the state
    that makes the code safe to run: which address registers hold a pointer
    into work RAM (or ROM) and how far it has moved, which registers a loop
    owns, and whether the routine has a stack frame or a data table."""

    def __init__(self, rng, name, region, saved_d=(), saved_a=(), frame=0, table=0):
        self.rng = rng
        self.name = name
        self.region = region
        self.items = []
        self.labels = 0
        self.entries = 1
        self.dregs = ["d0", "d1", "d2", "d3"] + list(saved_d)
        self.aregs = ["a0", "a1"] + list(saved_a)
        self.ptr = {a: None for a in self.aregs}
        self.reserved = set()
        self.frame = frame
        self.table = "%s_t" % name if table else None
        self.table_size = table
        self.mode = "free"     # free, loop, callloop
        self.depth = 0

    # -- output
    def ins(self, text, size):
        self.items.append(("        " + text, size))

    def label(self):
        self.labels += 1
        return "%s_%d" % (self.name, self.labels)

    def place(self, label):
        self.items.append((label + ":", 0))

    def size_of(self, items):
        return sum(i[1] for i in items if isinstance(i, tuple))

    def capture(self, fn):
        saved, self.items = self.items, []
        fn()
        body, self.items = self.items, saved
        return body

    # -- registers
    def dwrite(self):
        return self.rng.choice([d for d in self.dregs if d not in self.reserved])

    def dany(self):
        return "d%d" % self.rng.randrange(8)

    def free_aregs(self):
        return [a for a in self.aregs if a not in self.reserved]

    def call_clobbers(self):
        for a in ("a0", "a1"):
            self.ptr[a] = None

    # -- operands: (text, extension bytes)
    def imm(self, size):
        r = self.rng
        if size == 1:
            return "#%d" % r.randrange(256), 2
        if size == 2:
            return "#0x%x" % r.randrange(65536), 2
        return "#0x%x" % r.randrange(1 << 32), 4

    def a5(self, size):
        lo, hi = DATA_LO - A5_BASE, DATA_HI - A5_BASE - 16
        d = self.rng.randrange(lo, hi)
        if size > 1:
            d &= ~1
        return "%d(a5)" % (d or 2), 2

    def absl(self, size):
        a = self.rng.randrange(DATA_LO, DATA_HI)
        if size > 1:
            a &= ~1
        return "(0x%x).l" % a, 4

    def framed(self, size):
        d = -self.rng.randrange(size, self.frame + 1)
        if size > 1:
            d &= ~1
        return "%d(a6)" % d, 2

    def index_reg(self, mask=0x3E):
        x = self.dwrite()
        self.ins("andi.w #0x%x,%s" % (mask, x), 4)
        return x

    def set_pointer(self, a, rom=False):
        r = self.rng
        if rom:
            self.ins("lea %s(pc),%s" % (self.table, a), 4)
            self.ptr[a] = ["rom", 0]
            return
        x = r.randrange(POINTER_LO, POINTER_HI) & ~1
        c = r.random()
        if c < 0.5:
            self.ins("lea %d(a5),%s" % (x - A5_BASE or 2, a), 4)
        elif c < 0.8:
            self.ins("lea (0x%x).l,%s" % (x, a), 6)
        else:
            self.ins("movea.l #0x%x,%s" % (x, a), 6)
        self.ptr[a] = ["ram", 0]

    def usable(self, a, size, write):
        st = self.ptr.get(a)
        if st is None or a in self.reserved:
            return False
        if self.mode == "callloop" and a in ("a0", "a1"):
            return False
        return (not write or st[0] == "ram") and (size == 1 or st[1] % 2 == 0) and abs(st[1]) < MAX_DRIFT

    def pointer(self, size, write, locked=()):
        """An address-register operand, setting a register up first if none
        is ready. None when the loop being written cannot use one."""
        r = self.rng
        ready = [a for a in self.aregs if a not in locked and self.usable(a, size, write)]
        if self.mode != "free":
            if not ready:
                return None
        elif not ready or r.random() < 0.12:
            choices = [a for a in self.free_aregs() if a not in locked]
            if not choices:
                return None
            a = r.choice(choices)
            self.set_pointer(a, rom=not write and self.table is not None and r.random() < 0.3)
            ready = [a]
        a = r.choice(ready)
        st = self.ptr[a]
        modes = ["ind", "disp", "index"] if self.mode != "free" else \
            ["ind", "ind", "ind", "post", "post", "pre", "disp", "disp", "disp", "index"]
        m = r.choice(modes)
        if m == "ind":
            return "(%s)" % a, 0
        if m == "post":
            st[1] += size
            return "(%s)+" % a, 0
        if m == "pre":
            st[1] -= size
            return "-(%s)" % a, 0
        if m == "disp":
            d = r.randrange(-0x100, 0x100) & (~1 if size > 1 else ~0)
            return "%d(%s)" % (d or 4, a), 2
        x = self.index_reg()
        d = r.randrange(-0x40, 0x40) & (~1 if size > 1 else ~0)
        return "%d(%s,%s.w)" % (d, a, x), 2

    def mem(self, size, write, locked=()):
        r = self.rng
        w = [3, 2, 5, 0, 0, 0]
        if self.frame:
            w[3] = 1
        if not write:
            if self.table:
                w[4] = 1
            w[5] = 0.3
        k = r.choices(range(6), w)[0]
        if k == 2:
            p = self.pointer(size, write, locked)
            if p:
                return p
            k = 0
        if k == 0:
            return self.a5(size)
        if k == 1:
            return self.absl(size)
        if k == 3:
            return self.framed(size)
        if k == 4:
            off = r.randrange(0, max(2, self.table_size - 4)) & (~1 if size > 1 else ~0)
            return "%s+%d(pc)" % (self.table, off), 2
        return "(0x%x).w" % (r.randrange(0x100, 0x7FF0) & ~1), 2

    def reg_of(self, text):
        return [a for a in self.aregs if a in text]

    # -- one statement of ordinary code
    def statement(self):
        r = self.rng
        kinds = STATEMENTS if self.depth == 0 else BODY_STATEMENTS
        fn = r.choices(kinds[0], kinds[1])[0]
        fn(self)

    def filler(self, n):
        for _ in range(n):
            self.statement()


SIZES = {1: "b", 2: "w", 4: "l"}


def st_move_load(w):
    r = w.rng
    s = r.choice([1, 2, 2, 2, 4, 4])
    c = r.random()
    if c < 0.15:
        src = ("%s" % w.dany(), 0)
    elif c < 0.25 and s > 1:
        src = (r.choice(["a0", "a1", "a5", "sp"]), 0)
    elif c < 0.4:
        if s == 4:
            v = r.randrange(128, 1 << 31)
            src = ("#0x%x" % v, 4)
        else:
            src = w.imm(s)
    else:
        src = w.mem(s, False)
    w.ins("move.%s %s,%s" % (SIZES[s], src[0], w.dwrite()), 2 + src[1])


def st_move_store(w):
    r = w.rng
    s = r.choice([1, 2, 2, 2, 4, 4])
    c = r.random()
    if c < 0.6:
        src = (w.dany(), 0)
    elif c < 0.7 and s > 1:
        src = (r.choice(["a0", "a1", "a5"]), 0)
    else:
        src = w.imm(s)
    dst = w.mem(s, True)
    w.ins("move.%s %s,%s" % (SIZES[s], src[0], dst[0]), 2 + src[1] + dst[1])


def st_move_mem(w):
    s = w.rng.choice([1, 2, 2, 4])
    src = w.mem(s, False)
    dst = w.mem(s, True, locked=w.reg_of(src[0]))
    w.ins("move.%s %s,%s" % (SIZES[s], src[0], dst[0]), 2 + src[1] + dst[1])


def st_moveq(w):
    w.ins("moveq #%d,%s" % (w.rng.randrange(-128, 128), w.dwrite()), 2)


def st_alu_reg(w):
    r = w.rng
    op = r.choice(["add", "add", "sub", "sub", "and", "or", "cmp", "cmp"])
    s = r.choice([1, 2, 2, 2, 4])
    c = r.random()
    if c < 0.45:
        src = (w.dany(), 0)
    elif c < 0.55 and s > 1 and op in ("add", "sub", "cmp"):
        src = (r.choice(["a0", "a1", "a5"]), 0)
    else:
        src = w.mem(s, False)
    w.ins("%s.%s %s,%s" % (op, SIZES[s], src[0], w.dwrite()), 2 + src[1])


def st_alu_mem(w):
    r = w.rng
    op = r.choice(["add", "sub", "and", "or", "eor"])
    s = r.choice([1, 2, 2, 4])
    dst = w.mem(s, True)
    w.ins("%s.%s %s,%s" % (op, SIZES[s], w.dany(), dst[0]), 2 + dst[1])


def st_alu_imm(w):
    r = w.rng
    op = r.choice(["addi", "subi", "andi", "ori", "eori", "cmpi", "cmpi"])
    s = r.choice([1, 2, 2, 2, 4])
    src = w.imm(s)
    if r.random() < 0.6:
        dst = (w.dwrite(), 0)
    else:
        dst = w.mem(s, op != "cmpi")
        if "(pc)" in dst[0] or ").w" in dst[0]:
            dst = w.a5(s)
    w.ins("%s.%s %s,%s" % (op, SIZES[s], src[0], dst[0]), 2 + src[1] + dst[1])


def st_quick(w):
    r = w.rng
    op = r.choice(["addq", "subq"])
    n = r.randint(1, 8)
    c = r.random()
    if c < 0.55:
        w.ins("%s.%s #%d,%s" % (op, r.choice("bwll"), n, w.dwrite()), 2)
    elif c < 0.7 and w.mode == "free":
        a = r.choice(w.free_aregs())
        st = w.ptr[a]
        if st is not None:
            st[1] += n if op == "addq" else -n
        w.ins("%s.%s #%d,%s" % (op, r.choice("wl"), n, a), 2)
    else:
        s = r.choice([1, 2, 4])
        dst = w.mem(s, True)
        w.ins("%s.%s #%d,%s" % (op, SIZES[s], n, dst[0]), 2 + dst[1])


def st_unary(w):
    r = w.rng
    op = r.choice(["clr", "clr", "neg", "negx", "not", "tst", "tst", "tst"])
    s = r.choice([1, 2, 2, 4])
    if r.random() < 0.5:
        dst = (w.dwrite(), 0)
    else:
        dst = w.mem(s, op != "tst")
        if "(pc)" in dst[0]:
            dst = w.a5(s)
    w.ins("%s.%s %s" % (op, SIZES[s], dst[0]), 2 + dst[1])


def st_scc(w):
    r = w.rng
    cc = r.choice(CONDITIONS + ["t", "f"])
    if r.random() < 0.7:
        w.ins("s%s %s" % (cc, w.dwrite()), 2)
    else:
        dst = w.mem(1, True)
        w.ins("s%s %s" % (cc, dst[0]), 2 + dst[1])


def st_shift(w):
    r = w.rng
    op = r.choice(["asl", "asr", "lsl", "lsl", "lsr", "lsr", "rol", "ror", "roxl", "roxr"])
    s = r.choice([1, 2, 2, 4, 4])
    if r.random() < 0.7:
        w.ins("%s.%s #%d,%s" % (op, SIZES[s], r.randint(1, 8), w.dwrite()), 2)
    else:
        w.ins("%s.%s %s,%s" % (op, SIZES[s], w.dany(), w.dwrite()), 2)


def st_shift_mem(w):
    op = w.rng.choice(["asl", "asr", "lsl", "lsr", "rol", "ror", "roxl", "roxr"])
    dst = w.mem(2, True)
    w.ins("%s.w %s" % (op, dst[0]), 2 + dst[1])


def st_bit(w):
    r = w.rng
    op = r.choice(["btst", "btst", "btst", "bset", "bclr", "bchg"])
    c = r.random()
    if c < 0.4:
        w.ins("%s #%d,%s" % (op, r.randrange(32), w.dwrite() if op != "btst" else w.dany()), 4)
    elif c < 0.55:
        w.ins("%s %s,%s" % (op, w.dany(), w.dwrite() if op != "btst" else w.dany()), 2)
    elif c < 0.85:
        dst = w.mem(1, op != "btst")
        if "(pc)" in dst[0] or ").w" in dst[0]:
            dst = w.a5(1)
        w.ins("%s #%d,%s" % (op, r.randrange(8), dst[0]), 4 + dst[1])
    else:
        dst = w.mem(1, op != "btst")
        if "(pc)" in dst[0] or ").w" in dst[0]:
            dst = w.a5(1)
        w.ins("%s %s,%s" % (op, w.dany(), dst[0]), 2 + dst[1])


def st_lea(w):
    r = w.rng
    if w.mode != "free":
        return st_alu_reg(w)
    a = r.choice(w.free_aregs())
    ready = [b for b in w.aregs if b != a and w.usable(b, 2, True)]
    if ready and r.random() < 0.4:
        b = r.choice(ready)
        d = r.randrange(-0x80, 0x80) & ~1
        w.ins("lea %d(%s),%s" % (d or 2, b, a), 4)
        w.ptr[a] = ["ram", w.ptr[b][1] + (d or 2)]
    else:
        w.set_pointer(a, rom=w.table is not None and r.random() < 0.25)


def st_ext_swap_exg(w):
    r = w.rng
    c = r.random()
    if c < 0.3:
        w.ins("ext.%s %s" % (r.choice("wl"), w.dwrite()), 2)
    elif c < 0.6:
        w.ins("swap %s" % w.dwrite(), 2)
    elif c < 0.85 or w.mode != "free":
        pool = [d for d in w.dregs if d not in w.reserved]
        if len(pool) < 2:
            return st_moveq(w)
        x, y = r.sample(pool, 2)
        w.ins("exg %s,%s" % (x, y), 2)
    else:
        a = r.choice(w.free_aregs())
        w.ptr[a] = None
        w.ins("exg %s,%s" % (w.dwrite(), a), 2)


def st_muldiv(w):
    r = w.rng
    if r.random() < 0.55:
        op = r.choice(["mulu", "muls"])
        c = r.random()
        src = (w.dany(), 0) if c < 0.5 else w.imm(2) if c < 0.7 else w.mem(2, False)
        w.ins("%s.w %s,%s" % (op, src[0], w.dwrite()), 2 + src[1])
    else:
        op = r.choice(["divu", "divs"])
        if r.random() < 0.5:
            w.ins("%s.w #%d,%s" % (op, r.randint(1, 0x7FFF), w.dwrite()), 4)
        else:
            y = w.dwrite()
            w.ins("ori.w #1,%s" % y, 4)  # never zero
            w.ins("%s.w %s,%s" % (op, y, w.dwrite()), 2)


def st_movem_mem(w):
    r = w.rng
    s = r.choice("wl")
    d = (r.randrange(DATA_LO - A5_BASE, DATA_HI - A5_BASE - 64) & ~1) or 2
    if r.random() < 0.5:
        regs = sorted(r.sample(["d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "a0", "a1", "a2"], r.randint(2, 5)))
        w.ins("movem.%s %s,%d(a5)" % (s, "/".join(regs), d), 6)
    else:
        pool = [x for x in w.dregs if x not in w.reserved]
        regs = sorted(r.sample(pool, min(len(pool), r.randint(2, 4))))
        if len(regs) < 2:
            return st_moveq(w)
        w.ins("movem.%s %d(a5),%s" % (s, d, "/".join(regs)), 6)


def st_push_pop(w):
    r = w.rng
    if r.random() < 0.7 or w.mode != "free":
        s = r.choice("wl")
        w.ins("move.%s %s,-(sp)" % (s, w.dany()), 2)
        if r.random() < 0.5:
            st_alu_reg(w)
        w.ins("move.%s (sp)+,%s" % (s, w.dwrite()), 2)
    else:
        d = (r.randrange(POINTER_LO - A5_BASE, POINTER_HI - A5_BASE) & ~1) or 2
        a = r.choice(w.free_aregs())
        w.ins("pea %d(a5)" % d, 4)
        w.ins("movea.l (sp)+,%s" % a, 2)
        w.ptr[a] = ["ram", 0]


def st_ccr(w):
    r = w.rng
    c = r.random()
    if c < 0.3:
        w.ins("move.w %s,ccr" % w.dany(), 2)
    elif c < 0.6:
        w.ins("move.w sr,%s" % w.dwrite(), 2)
    else:
        w.ins("%s.b #%d,ccr" % (r.choice(["andi", "ori", "eori"]), r.randrange(32)), 4)


def st_io(w):
    r = w.rng
    c = r.random()
    if c < 0.4:
        w.ins("move.b (0x%x).l,%s" % (P1_INPUT, w.dwrite()), 6)
    elif c < 0.7:
        w.ins("btst #%d,(0x%x).l" % (r.randrange(8), STATUS_INPUT), 8)
    else:
        w.ins("move.w (0x%x).l,%s" % (LSPC_MODE, w.dwrite()), 6)


def st_extended(w):
    r = w.rng
    c = r.random()
    s = r.choice("bwl")
    if c < 0.5 or w.mode != "free":
        op = r.choice(["addx." + s, "subx." + s, "abcd", "sbcd", "nbcd"])
        if op == "nbcd":
            w.ins("nbcd %s" % w.dwrite(), 2)
        else:
            w.ins("%s %s,%s" % (op, w.dany(), w.dwrite()), 2)
        return
    size = {"b": 1, "w": 2, "l": 4}[s]
    ready = [a for a in w.aregs if w.usable(a, size, c < 0.8)]
    if len(ready) < 2:
        return st_alu_reg(w)
    y, x = r.sample(ready, 2)
    if c < 0.8:
        op = r.choice(["addx." + s, "subx." + s] + (["abcd", "sbcd"] if s == "b" else []))
        w.ptr[y][1] -= size
        w.ptr[x][1] -= size
        w.ins("%s -(%s),-(%s)" % (op, y, x), 2)
    else:
        w.ptr[y][1] += size
        w.ptr[x][1] += size
        w.ins("cmpm.%s (%s)+,(%s)+" % (s, y, x), 2)


def st_chk_tas(w):
    r = w.rng
    if r.random() < 0.6:
        x = w.index_reg(0x0F)
        w.ins("chk.w #15,%s" % x, 4)
    else:
        dst = w.mem(1, True)
        w.ins("tas %s" % dst[0], 2 + dst[1])


def st_if(w):
    """if (condition) { 1-4 statements } [else { 1-3 statements }], forward only."""
    r = w.rng
    c = r.random()
    if c < 0.4:
        s = r.choice([1, 2, 4])
        src = w.mem(s, False) if r.random() < 0.5 else (w.dany(), 0)
        if "(pc)" in src[0]:
            src = w.a5(s)
        w.ins("tst.%s %s" % (SIZES[s], src[0]), 2 + src[1])
    elif c < 0.8:
        s = r.choice([1, 2, 4])
        imm = w.imm(s)
        w.ins("cmpi.%s %s,%s" % (SIZES[s], imm[0], w.dany()), 2 + imm[1])
    else:
        w.ins("btst #%d,%s" % (r.randrange(32), w.dany()), 4)
    before = snapshot(w)
    w.depth += 1
    then = w.capture(lambda: w.filler(r.randint(1, 4)))
    after_then = snapshot(w)
    other = None
    if r.random() < 0.3:
        restore(w, before)
        other = w.capture(lambda: w.filler(r.randint(1, 3)))
        merge(w, after_then)
    else:
        merge(w, before)
    w.depth -= 1
    skip, end = w.label(), w.label()
    cc = r.choice(CONDITIONS)
    if other is None:
        size = w.size_of(then)
        w.ins("b%s.%s %s" % (cc, "s" if size < 120 else "w", skip), 2 if size < 120 else 4)
        w.items += then
        w.place(skip)
    else:
        size = w.size_of(then) + 4
        w.ins("b%s.%s %s" % (cc, "s" if size < 120 else "w", skip), 2 if size < 120 else 4)
        w.items += then
        size = w.size_of(other)
        w.ins("bra.%s %s" % ("s" if size < 120 else "w", end), 2 if size < 120 else 4)
        w.place(skip)
        w.items += other
        w.place(end)


def snapshot(w):
    return {a: (list(v) if v else None) for a, v in w.ptr.items()}


def restore(w, snap):
    w.ptr = {a: (list(v) if v else None) for a, v in snap.items()}


def merge(w, other):
    for a in w.aregs:
        if w.ptr[a] != other[a]:
            w.ptr[a] = None


def st_unrolled(w):
    """Straight-line initialisation: a run of immediate stores."""
    r = w.rng
    if w.mode != "free":
        return st_move_store(w)
    a = r.choice(w.free_aregs())
    w.set_pointer(a)
    s = r.choice([2, 2, 4])
    for _ in range(r.randint(6, 40)):
        imm = w.imm(s)
        w.ins("move.%s %s,(%s)+" % (SIZES[s], imm[0], a), 2 + imm[1])
        w.ptr[a][1] += s
    if abs(w.ptr[a][1]) >= MAX_DRIFT:
        w.ptr[a] = None


def st_bank(w):
    """A word from the second program ROM's other bank; bank 0 comes back."""
    if w.region != "p1" or w.mode != "free":
        return st_move_load(w)
    r = w.rng
    w.ins("move.b #1,(0x%x).l" % BANK_SELECT, 8)
    w.ins("move.w (0x%x).l,%s" % (0x200000 + (r.randrange(0x0F0000) & ~1), w.dwrite()), 6)
    w.ins("move.b #0,(0x%x).l" % BANK_SELECT, 8)


def st_watchdog(w):
    w.ins("move.b %s,(0x%x).l" % (w.dany(), WATCHDOG), 6)


_all = [
    (st_move_load, 16), (st_move_store, 10), (st_move_mem, 5), (st_moveq, 5), (st_alu_reg, 9),
    (st_alu_mem, 4), (st_alu_imm, 7), (st_quick, 6), (st_unary, 5), (st_scc, 1.5), (st_shift, 5),
    (st_shift_mem, 0.7), (st_bit, 4), (st_lea, 4), (st_ext_swap_exg, 2.5), (st_muldiv, 1.2),
    (st_movem_mem, 0.8), (st_push_pop, 1.5), (st_ccr, 0.8), (st_io, 0.6), (st_extended, 1),
    (st_chk_tas, 0.4), (st_if, 9), (st_unrolled, 0.25), (st_bank, 0.05), (st_watchdog, 0.2),
]
STATEMENTS = ([f for f, _ in _all], [w for _, w in _all])
_body = [(f, w) for f, w in _all if f not in (st_if, st_unrolled)]
BODY_STATEMENTS = ([f for f, _ in _body], [w for _, w in _body])


# ---------------------------------------------------------------- routines

def saved_registers(rng, multi):
    d = sorted(rng.sample(["d4", "d5", "d6", "d7"], rng.choice([0, 1, 2, 2, 3, 4]) if multi else
                          rng.choice([0, 0, 0, 0, 1, 2])))
    a = sorted(rng.sample(["a2", "a3", "a4"], rng.choice([0, 1, 1, 2]) if multi else rng.choice([0, 0, 0, 1])))
    return d, a


def prologue(w, saved, frame):
    if frame:
        w.ins("link a6,#-%d" % frame, 4)
    if len(saved) == 1:
        w.ins("move.l %s,-(sp)" % saved[0], 2)
    elif saved:
        w.ins("movem.l %s,-(sp)" % "/".join(saved), 4)


def epilogue(w, saved, frame):
    if len(saved) == 1:
        w.ins("move.l (sp)+,%s" % saved[0], 2)
    elif saved:
        w.ins("movem.l (sp)+,%s" % "/".join(saved), 4)
    if frame:
        w.ins("unlk a6", 2)


def data_table(w):
    if w.table:
        w.place(w.table)
        words = [w.rng.randrange(65536) for _ in range(w.table_size // 2)]
        for i in range(0, len(words), 8):
            chunk = words[i:i + 8]
            w.items.append(("        .word " + ",".join("0x%x" % x for x in chunk), 2 * len(chunk)))


def body_size(rng, scale, multi):
    """Statements in a leaf, or between the parts of a multi-entry routine."""
    if multi:
        return max(1, int(rng.lognormvariate(1.0, 0.6) * scale))
    return max(2, min(400, int(rng.lognormvariate(2.0, 0.75) * scale)))


def write_leaf(rng, r, scale):
    frame = 8 * rng.randint(1, 4) if rng.random() < 0.05 else 0
    saved_d, saved_a = saved_registers(rng, False)
    w = Writer(rng, r.name, r.region, saved_d, saved_a, frame,
               table=2 * rng.randint(8, 32) if rng.random() < 0.25 else 0)
    saved = saved_d + saved_a
    if r.slot_of is None:
        w.place(r.name)
    else:
        w.place(r.name + "_body")
    prologue(w, saved, frame)
    w.filler(body_size(rng, scale, False))
    epilogue(w, saved, frame)
    if r.role == "plain":
        w.ins("rts", 2)
    elif r.role == "tail":
        w.ins("jmp (%s).l" % r.tail.name, 6)
    else:
        n = 1
        while n < len(r.cases):
            n *= 2
        x = "d%d" % rng.randrange(4)
        case_index(w, x, n)
        tab = r.name + "_j"
        cases = [r.cases[i % len(r.cases)] for i in range(n)]
        if r.role == "wtable":
            w.ins("add.w %s,%s" % (x, x), 2)
            w.ins("move.w %s(pc,%s.w),%s" % (tab, x, x), 4)
            w.ins("jmp %s(pc,%s.w)" % (tab, x), 4)
            w.place(tab)
            for c in cases:
                w.items.append(("        .word %s-%s" % (c.name, tab), 2))
            w.items.append(("        .word 1", 2))  # odd: the end of the table
        elif r.role == "ltable":
            w.ins("lsl.w #2,%s" % x, 2)
            w.ins("movea.l %s(pc,%s.w),a0" % (tab, x), 4)
            w.ins("jmp (a0)", 2)
            w.place(tab)
            for c in cases:
                w.items.append(("        .long %s" % c.name, 4))
            w.items.append(("        .long 1", 4))
        else:  # btable: a list of branches, each a routine of its own
            w.ins("lsl.w #2,%s" % x, 2)
            w.ins("jmp %s(pc,%s.w)" % (tab, x), 4)
            w.place(tab)
            for c in r.cases:
                w.place(c.name)
                w.items.append(("        bra.w %s_body" % c.name, 4))
            w.items.append(("        .word 0", 2))  # not a branch: the end of the list
    data_table(w)
    return w


def case_index(w, x, n):
    """A jump table's index: mostly a step counter of its own that each use
    advances, as a state machine would; else a work RAM word."""
    rng = w.rng
    if rng.random() < 0.75:
        counter = STEPS + 2 * (next(step_counters) % STEP_COUNT)
        w.ins("addq.w #1,(0x%x).l" % counter, 6)
        w.ins("move.w (0x%x).l,%s" % (counter, x), 6)
    else:
        w.ins("move.w %s,%s" % (w.a5(2)[0], x), 4)
    w.ins("andi.w #%d,%s" % (n - 1, x), 4)


def write_multi(rng, r, scale):
    call_loops = r.loops and any(rng.random() < 0.25 for _ in range(r.loops))
    saved_d, saved_a = saved_registers(rng, True)
    if call_loops and not saved_d:
        saved_d = ["d7"]
    frame = 8 * rng.randint(1, 6) if rng.random() < 0.1 else 0
    w = Writer(rng, r.name, r.region, saved_d, saved_a, frame,
               table=2 * rng.randint(8, 40) if rng.random() < 0.3 else 0)
    saved = saved_d + saved_a
    w.place(r.name)
    prologue(w, saved, frame)
    items = [("call", s) for s in r.calls] + [("loop", None)] * r.loops + [("trap", None)] * r.traps
    if r.sr_writes == 2:
        items.append(("sr2", None))
    elif r.sr_writes == 1:
        items.append(("sr1", None))
    rng.shuffle(items)
    # Some loops take a leaf call into their body.
    if call_loops:
        for i, (kind, _) in enumerate(items):
            if kind == "loop":
                leafy = [j for j, (k, s) in enumerate(items)
                         if k == "call" and not s.table and s.target.kind == "leaf"]
                if leafy:
                    j = leafy[0]
                    items[i] = ("loop", items[j][1])
                    items[j] = ("none", None)
                    break
    for kind, arg in items:
        if kind == "none":
            continue
        w.filler(body_size(rng, scale, True))
        part(w, kind, arg, saved_d)
    w.filler(rng.randint(0, 2))
    epilogue(w, saved, frame)
    w.ins("rts", 2)
    data_table(w)
    return w


def part(w, kind, arg, saved_d):
    """One entry-making part of a multi-entry routine."""
    rng = w.rng
    if kind == "call":
        call(w, arg, conditional=rng.random() < 0.4)
    elif kind == "loop":
        loop(w, arg, saved_d)
    elif kind == "trap":
        w.ins("trap #%d" % rng.randrange(4), 2)
        w.entries += 1
        w.call_clobbers()
    elif kind == "sr2":
        w.ins("move.w sr,-(sp)", 2)
        w.ins("ori.w #0x0700,sr", 4)
        w.entries += 1
        w.filler(rng.randint(1, 3))
        w.ins("move.w (sp)+,sr", 2)
        w.entries += 1
    elif kind == "sr1":
        x = w.dwrite()
        w.ins("move.w sr,%s" % x, 2)
        w.reserved.add(x)
        w.filler(rng.randint(1, 3))
        w.reserved.discard(x)
        w.ins("move.w %s,sr" % x, 2)
        w.entries += 1


def call(w, slot, conditional=False):
    rng = w.rng
    skip = None
    if conditional:
        c = rng.random()
        if c < 0.5:  # every other 16, 32, 64 or 128 frames
            w.ins("btst #%d,(0x%x).l" % (rng.randrange(4, 8), FRAME + 1), 8)
        elif c < 0.75:
            w.ins("tst.w %s" % w.a5(2)[0], 4)
        else:
            w.ins("btst #%d,%s" % (rng.randrange(32), w.dany()), 4)
        skip = w.label()
        w.ins("b%s.s %s" % (rng.choice(["eq", "ne"]), skip), 2)
    if slot.table:
        n = 1
        while n < len(slot.cases):
            n *= 2
        tab, over = w.label(), w.label()
        x = "d%d" % rng.randrange(4)
        case_index(w, x, n)
        w.ins("lsl.w #2,%s" % x, 2)
        w.ins("bra.s %s" % over, 2)
        w.place(tab)
        for i in range(n):
            w.items.append(("        .long %s" % slot.cases[i % len(slot.cases)].name, 4))
        w.items.append(("        .long 1", 4))
        w.place(over)
        w.ins("movea.l %s(pc,%s.w),a0" % (tab, x), 4)
        w.ins("jsr (a0)", 2)
    else:
        w.items.append(slot)
    w.entries += 1
    w.call_clobbers()
    if skip:
        w.place(skip)
        # the return point is the skip target too: one entry


def loop(w, call_slot, saved_d):
    rng = w.rng
    if call_slot is not None:
        counter = rng.choice(saved_d)
        n = rng.randint(1, 2)
    else:
        counter = w.dwrite()
        n = rng.randint(1, 15) if rng.random() < 0.9 else rng.randint(16, 63)
    stream = None
    if call_slot is None and rng.random() < 0.5:
        a = rng.choice(w.free_aregs())
        w.set_pointer(a)
        stream = (a, rng.choice([1, 2, 2, 4]), rng.random() < 0.5)
    w.ins("moveq #%d,%s" % (n, counter), 2)
    w.reserved.add(counter)
    if stream:
        w.reserved.add(stream[0])
    form = rng.choices(["dbra", "dbcc", "subq", "while"], [0.4, 0.1, 0.35, 0.15])[0]
    head, test = w.label(), w.label()
    if form == "while":
        w.ins("bra.s %s" % test, 2)
    w.place(head)
    w.entries += 1
    saved_mode = w.mode
    w.mode = "callloop" if call_slot is not None else "loop"
    w.depth += 1

    def body():
        parts = rng.randint(1, 4)
        at_call = rng.randrange(parts + 1)
        for i in range(parts + 1):
            if i == at_call and call_slot is not None:
                call(w, call_slot)
            if i == at_call and stream:
                a, s, read = stream
                if read:
                    w.ins("move.%s (%s)+,%s" % (SIZES[s], a, w.dwrite()), 2)
                else:
                    w.ins("move.%s %s,(%s)+" % (SIZES[s], w.dany(), a), 2)
            if i < parts:
                w.statement()
    items = w.capture(body)
    w.items += items
    w.depth -= 1
    w.mode = saved_mode
    if form == "while":
        w.place(test)
    if form in ("dbra", "dbcc"):
        w.ins("db%s %s,%s" % ("ra" if form == "dbra" else rng.choice(["eq", "ne", "cc", "mi"]), counter, head), 4)
    else:
        distance = w.size_of(items) + 4
        near = distance < 120
        w.ins("subq.w #1,%s" % counter, 2)
        cc = "ne" if form == "subq" else "cc"
        w.ins("b%s.%s %s" % (cc, "s" if near else "w", head), 2 if near else 4)
    w.reserved.discard(counter)
    if stream:
        a, s, _ = stream
        w.reserved.discard(a)
        iterations = {"dbra": n + 1, "subq": n, "while": n}.get(form)
        w.ptr[a] = ["ram", s * iterations] if iterations else None
        if w.ptr[a] and w.ptr[a][1] >= MAX_DRIFT:
            w.ptr[a] = None


# ---------------------------------------------------------------- fixed code

def write_fixed(rng, plan, r, scale):
    f = plan.fixed
    w = Writer(rng, r.name, r.region)
    name = [k for k, v in f.items() if v is r][0]
    if name.startswith("header_") or name.startswith("stub"):
        w.place(r.name)
        w.ins("jmp (%s).l" % r.tail.name, 6)
    elif name in ("exception", "sys_exception"):
        # An error: a red backdrop, and a STOP that the interpreter runs, so that the
        # native share shows it; the watchdog then resets the machine.
        w.place(r.name)
        w.ins("move.w #0x0f00,(0x%x).l" % BACKDROP, 8)
        w.ins("stop #0x2700", 4)
    elif name in ("timer", "sys_timer"):
        w.place(r.name)
        w.ins("move.w #2,(0x%x).l" % LSPC_ACK, 8)
        w.ins("rte", 2)
    elif name in ("level3", "sys_level3", "sys_vblank"):
        w.place(r.name)
        w.ins("move.w #%d,(0x%x).l" % (1 if "level3" in name else 4, LSPC_ACK), 8)
        w.ins("rte", 2)
    elif name.startswith("trap"):
        w.place(r.name)
        w.filler(body_size(rng, scale, False))
        w.ins("rte", 2)
    elif name == "start":
        w.place(r.name)
        machine_start(w)
        halt = w.label()
        w.ins("cmpi.w #1,(0x%x).l" % BOOTS, 8)  # a watchdog reset: stop in the interpreter, where it shows
        w.ins("bne.w %s" % halt, 4)
        clear_ram(w, FRAME, DATA_HI)  # the cartridge's part of work RAM
        w.ins("move.w #0x2000,sr", 4)
        w.entries += 1
        w.ins("moveq #0,d7", 2)
        main, wait = w.label(), w.label()
        w.place(main)
        w.entries += 1
        w.ins("move.b d0,(0x%x).l" % WATCHDOG, 6)
        w.items.append(r.calls[0])
        w.entries += 1
        w.ins("addq.l #1,d7", 2)
        w.place(wait)
        w.entries += 1
        w.ins("tst.b (0x%x).l" % VBLANK_FLAG, 6)
        w.ins("beq.s %s" % wait, 2)
        w.ins("clr.b (0x%x).l" % VBLANK_FLAG, 6)
        w.ins("bra.s %s" % main, 2)
        w.place(halt)
        w.ins("stop #0x2700", 4)
    elif name == "vblank":
        w.place(r.name)
        w.ins("movem.l d0-d7/a0-a6,-(sp)", 4)
        w.ins("move.w #4,(0x%x).l" % LSPC_ACK, 8)
        w.ins("addq.w #1,(0x%x).l" % FRAME, 6)
        w.ins("st (0x%x).l" % VBLANK_FLAG, 6)
        for s in r.calls:
            w.filler(rng.randint(1, 3))
            call(w, s)
        w.ins("movem.l (sp)+,d0-d7/a0-a6", 4)
        w.ins("rte", 2)
    elif name == "big":
        write_big(w, r, scale)
    elif name == "sys_reset":
        w.place(r.name)
        machine_start(w)
        w.ins("addq.w #1,(0x%x).l" % BOOTS, 6)
        clear_ram(w, DATA_LO, DATA_HI)
        for s in r.calls:
            w.ins("moveq #0,d0", 2)
            call(w, s)
        w.ins("move.b d0,(0x%x).l" % VECTORS_CART, 6)
        w.ins("move.b d0,(0x%x).l" % ROMS_CART, 6)
        w.ins("jmp (0x122).l", 6)
    else:
        raise AssertionError(name)
    return w


def machine_start(w):
    """Interrupts masked, the stack, a watchdog kick, every interrupt
    acknowledged, and A5 at the work RAM variables."""
    w.ins("move.w #0x2700,sr", 4)
    w.entries += 1
    w.ins("lea (0x%x).l,sp" % WORK_RAM_TOP, 6)
    w.ins("move.b d0,(0x%x).l" % WATCHDOG, 6)
    w.ins("move.w #7,(0x%x).l" % LSPC_ACK, 8)
    w.ins("lea (0x%x).l,a5" % A5_BASE, 6)


def clear_ram(w, first, end):
    w.ins("lea (0x%x).l,a0" % first, 6)
    w.ins("move.w #0x%x,d1" % ((end - first) // 4 - 1), 4)
    head = w.label()
    w.place(head)
    w.entries += 1
    w.ins("clr.l (a0)+", 2)
    w.ins("dbra d1,%s" % head, 4)


def write_big(w, r, scale):
    """The routine of 162 entries: the cartridge's task list, one group of
    calls a frame, with a few loops, a trap and a masked section."""
    rng = w.rng
    saved = ["d4", "d5", "d6", "d7", "a2", "a3", "a4"]
    w.dregs += ["d4", "d5", "d6"]
    w.aregs += ["a2", "a3", "a4"]
    w.ptr.update({a: None for a in ("a2", "a3", "a4")})
    w.place(r.name)
    w.ins("movem.l %s,-(sp)" % "/".join(saved), 4)
    w.ins("move.w (0x%x).l,d7" % FRAME, 6)
    w.ins("andi.w #%d,d7" % (TASK_GROUPS - 1), 4)
    w.reserved.add("d7")
    calls = list(r.calls)
    extras = ["loop"] * r.loops + ["trap", "sr2"]
    per_group = (len(calls) + TASK_GROUPS - 1) // TASK_GROUPS
    for g in range(TASK_GROUPS):
        group = calls[g * per_group:(g + 1) * per_group]
        skip = w.label()
        w.ins("cmpi.w #%d,d7" % g, 4)
        w.ins("bne.w %s" % skip, 4)
        w.ins("move.b d0,(0x%x).l" % WATCHDOG, 6)
        before = snapshot(w)
        for s in group:
            w.filler(rng.randint(1, 3))
            call(w, s, conditional=rng.random() < 0.2)
        w.place(skip)
        merge(w, before)  # the group runs in one frame of sixteen
        if extras and (g % 2 == 1 or len(extras) > TASK_GROUPS - g - 1):
            kind = extras.pop(0)
            w.filler(rng.randint(1, 3))
            part(w, kind, None, [])
    w.filler(2)
    w.ins("movem.l (sp)+,%s" % "/".join(saved), 4)
    w.ins("rts", 2)


# ---------------------------------------------------------------- layout

def blocks_of(plan, region):
    """Routines in placement order; a word or branch table's cases follow
    their dispatcher so that 16-bit offsets reach them."""
    rng = plan.rng
    rs = [r for r in plan.routines[region] if not r.fixed]
    owned = set()
    for r in rs:
        if r.role in ("wtable", "btable"):
            owned.update(id(c) for c in r.cases)
    blocks = []
    for r in rs:
        if id(r) in owned:
            continue
        blocks.append(r)
    rng.shuffle(blocks)
    # A word table's cases (and theirs) follow it in one block, with no data
    # between; a branch list's slots hold branches to the bodies that follow.
    def emit(r, block):
        block.append(r)
        if r.role == "wtable":
            for c in r.cases:
                emit(c, block)
        if r.role == "btable":
            block.extend(r.cases)
    out = []
    for r in blocks:
        block = []
        emit(r, block)
        out.append(block)
    # The last block is one plain routine, at the region's highest entry.
    for i in range(len(out) - 1, -1, -1):
        if len(out[i]) == 1 and out[i][0].kind == "leaf" and out[i][0].role in ("plain", "tail") \
                and out[i][0].slot_of is None:
            out.append(out.pop(i))
            break
    return out


def choose_call_forms(plan, order):
    """BSR or JSR (d16,PC) to routines a few blocks away in the same region,
    JSR (xxx).L to the rest; fixed after the addresses are known."""
    position = {}
    for region, blocks in order.items():
        for i, b in enumerate(blocks):
            for r in b:
                position[id(r)] = (region, i)
    for rs in plan.routines.values():
        for r in rs:
            for s in r.calls:
                if s.table or s.target is None:
                    continue
                here = position.get(id(r))
                there = position.get(id(s.target))
                if here and there and here[0] == there[0] and abs(here[1] - there[1]) <= 6:
                    s.form = plan.rng.choice(["bsr", "bsr", "pcrel"])


def slot_size(s):
    return 6 if s.form == "absl" else 4


def slot_text(s):
    t = s.target.name
    if s.form == "bsr":
        return "        bsr.w %s" % t
    if s.form == "pcrel":
        return "        jsr %s(pc)" % t
    return "        jsr (%s).l" % t


def generate(seed, scale, work):
    global step_counters
    step_counters = itertools.count()
    rng = random.Random(seed)
    plan = Plan(rng)
    plan.build()
    order = {g: blocks_of(plan, g) for g in REGIONS}
    choose_call_forms(plan, order)

    writers = {}
    for rs in plan.routines.values():
        for r in rs:
            if r.fixed:
                w = write_fixed(rng, plan, r, scale)
            elif r.kind == "leaf":
                w = write_leaf(rng, r, scale)
            else:
                w = write_multi(rng, r, scale)
            writers[id(r)] = w
            if r.kind == "multi" and w.entries != 1 + r.extra:
                raise AssertionError("%s: %d entries, planned %d" % (r.name, w.entries, 1 + r.extra))

    # Lay out until every 16-bit call reaches its target.
    while True:
        lines, expect, gaps, sites = layout(plan, order, writers, random.Random(seed + 2))
        far = [s for s, at in sites if s.form != "absl" and
               not -0x8000 <= expect[s.target.name] - (at + 2) < 0x8000]
        if not far:
            break
        for s in far:
            s.form = "absl"
    for rs in plan.routines.values():
        for r in rs:
            if r.role == "wtable":
                tab = expect[r.name + "_j"]
                for c in r.cases:
                    if not 0 <= expect[c.name] - tab < 0x8000:
                        raise SystemExit("error: %s is out of reach of %s's table" % (c.name, r.name))

    os.makedirs(work, exist_ok=True)
    source = os.path.join(work, "synthetic.s")
    with open(source, "w") as out:
        out.write("| Generated by translator/scale/synthetic_set.py, seed %d. Do not edit.\n" % seed)
        out.write("\n".join(slot_text(x) if isinstance(x, Slot) else x for x in lines))
        out.write("\n")
    return plan, writers, expect, gaps, source


def layout(plan, order, writers, rng):
    """The assembly text with every label's planned address: fixed code
    first, then the blocks with data between them, the last block at the
    region's highest entry."""
    f = plan.fixed
    lines, expect, gaps, sites = [], {}, {}, []

    def put(r, addr):
        for item in writers[id(r)].items:
            if isinstance(item, Slot):
                lines.append(item)
                sites.append((item, addr))
                addr += slot_size(item)
            else:
                text, size = item
                lines.append(text)
                if text.endswith(":"):
                    expect[text[:-1]] = addr
                addr += size
        return addr

    for region, g in REGIONS.items():
        base = g["base"]
        lines.append('        .section %s,"ax"' % g["section"])
        if region == "p1":
            lines += vectors("start", "exception", "vblank", "timer", "level3", ["trap%d" % i for i in range(4)])
            lines += ["        .org 0x100", '        .ascii "NEO-GEO"', "        .byte 0", "        .org 0x122"]
            addr = base + 0x122
            for name in ("header_user", "header_start", "header_demo", "header_coin"):
                addr = put(f[name], addr)
            lines.append("        .org 0x200")
            addr = base + 0x200
            for name in ("start", "vblank", "big", "exception", "timer", "level3", "trap0", "trap1", "trap2",
                         "trap3"):
                addr = put(f[name], addr)
        elif region == "sys":
            lines += vectors("sys_entry", "sys_exception", "sys_vblank", "sys_timer", "sys_level3", [])
            lines += ["        .org 0x400", "sys_entry:", "        bra.s sys_reset"]
            addr = base + 0x402
            for i in range(SYSTEM_SERVICES):
                addr = put(f["stub%d" % i], addr)
            for name in ("sys_reset", "sys_exception", "sys_vblank", "sys_timer", "sys_level3"):
                addr = put(f[name], addr)
        else:
            addr = base
        blocks = order[region]
        sizes = [sum(block_size(writers, b)) for b in blocks]
        room = g["last_entry"] - addr - sum(sizes[:-1])
        if room < 0:
            raise SystemExit("error: the %s code does not fit before 0x%X (%d bytes over)"
                             % (region, g["last_entry"], -room))
        spaces = [2 * x for x in spread(rng, len(blocks) - 1, room // 2, 0, 1 << 30)] + [0]
        gaps[region] = []
        for block, space in zip(blocks, spaces):
            for r in block:
                addr = put(r, addr)
            if space:
                lines.append("        .space %d" % space)
                gaps[region].append((addr - base, space))
                addr += space
        if addr > base + g["size"]:
            raise SystemExit("error: the %s code runs past its region" % region)
    return lines, expect, gaps, sites


def block_size(writers, block):
    for r in block:
        yield sum(slot_size(i) if isinstance(i, Slot) else i[1] for i in writers[id(r)].items)


def vectors(reset, exception, vblank, timer, level3, traps):
    names = [exception] * 64
    names[24] = names[27] = level3
    names[25], names[26] = vblank, timer
    for i, t in enumerate(traps):
        names[32 + i] = t
    return ["        .long 0x%x" % WORK_RAM_TOP, "        .long %s" % reset] + \
        ["        .long %s" % n for n in names[2:]]


# ---------------------------------------------------------------- files

def run(cmd):
    p = subprocess.run(cmd, capture_output=True, text=True)
    if p.returncode != 0:
        sys.stderr.write(p.stdout + p.stderr)
        raise SystemExit("error: %s failed" % cmd[0])
    return p.stdout


def assemble(source, work, expect):
    obj = os.path.join(work, "synthetic.o")
    elf = os.path.join(work, "synthetic.elf")
    script = os.path.join(work, "synthetic.ld")
    with open(script, "w") as out:
        out.write("SECTIONS {\n")
        for g in REGIONS.values():
            out.write("  %s 0x%X : { *(%s) }\n" % (g["section"], g["base"], g["section"]))
        out.write("}\n")
    run(["m68k-linux-gnu-as", "-m68000", "--register-prefix-optional", "-o", obj, source])
    run(["m68k-linux-gnu-ld", "-T", script, "-o", elf, obj])
    symbols = {}
    for line in run(["m68k-linux-gnu-nm", elf]).splitlines():
        parts = line.split()
        if len(parts) == 3:
            symbols[parts[2]] = int(parts[0], 16)
    wrong = [(n, a, symbols.get(n)) for n, a in expect.items() if symbols.get(n) != a]
    if wrong:
        n, a, got = wrong[0]
        raise SystemExit("error: %d labels moved; %s planned at 0x%X, assembled at %s"
                         % (len(wrong), n, a, "0x%X" % got if got is not None else "nowhere"))
    binaries = {}
    for region, g in REGIONS.items():
        path = os.path.join(work, region + ".bin")
        run(["m68k-linux-gnu-objcopy", "-O", "binary", "-j", g["section"], elf, path])
        with open(path, "rb") as fin:
            binaries[region] = fin.read()
    return binaries


def swapped(data):
    b = bytearray(data)
    b[0::2], b[1::2] = b[1::2], b[0::2]
    return bytes(b)


def write_roms(rng, binaries, gaps, out):
    os.makedirs(out, exist_ok=True)
    images = {}
    for region, g in REGIONS.items():
        image = bytearray(binaries[region])
        for offset, length in gaps[region]:  # data between the routines
            image[offset:offset + length] = rng.randbytes(length)
        image += rng.randbytes(g["size"] - len(image))
        images[region] = bytes(image)
    files = {
        "913-p1.p1": images["p1"],
        "913-p2.sp2": images["p2"] + rng.randbytes(0x100000),  # bank 1: data only
        "sp-s2.sp1": images["sys"],
    }
    for name, data in files.items():
        temp = os.path.join(out, name + ".tmp")
        with open(temp, "wb") as fout:
            fout.write(swapped(data))
        os.replace(temp, os.path.join(out, name))


def summary(plan, writers):
    lines = []
    for region, rs in plan.routines.items():
        entries = sum(writers[id(r)].entries for r in rs)
        single = sum(1 for r in rs if writers[id(r)].entries == 1)
        instructions = sum(1 for r in rs for i in writers[id(r)].items
                           if isinstance(i, Slot) or (i[0].startswith("        ") and not i[0].lstrip().startswith(".")))
        lines.append("%-4s %5d routines (%d single-entry), %5d entries, %6d instructions"
                     % (region, len(rs), single, entries, instructions))
    return lines


def write_roots(plan, expect, work):
    """The planned roots, one hex address a line, for scripts/measure-scale to
    find among the translator's. The system ROM's reset vector enters at
    sys_entry, whose BRA leads into sys_reset: that routine's root is sys_entry."""
    roots = set()
    for rs in plan.routines.values():
        for r in rs:
            roots.add(REGIONS["sys"]["base"] + 0x400 if r.name == "sys_reset" else expect[r.name])
    with open(os.path.join(work, "roots.txt"), "w") as out:
        out.writelines("%06X\n" % pc for pc in sorted(roots))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--out", required=True, help="where 913-p1.p1, 913-p2.sp2 and sp-s2.sp1 go")
    ap.add_argument("--work", help="where the assembly and objects go (default: OUT/work)")
    ap.add_argument("--seed", type=int, default=1, help="random seed (default 1)")
    ap.add_argument("--scale", type=float, default=1.0,
                    help="multiplies the length of the code between entries (default 1)")
    args = ap.parse_args()
    start = time.monotonic()
    work = args.work or os.path.join(args.out, "work")
    plan, writers, expect, gaps, source = generate(args.seed, args.scale, work)
    binaries = assemble(source, work, expect)
    write_roms(random.Random(args.seed + 1), binaries, gaps, args.out)
    write_roots(plan, expect, work)
    for line in summary(plan, writers):
        print("[synthetic] " + line)
    print("[synthetic] written to %s in %.2f s" % (args.out, time.monotonic() - start))


if __name__ == "__main__":
    main()
