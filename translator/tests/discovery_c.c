/* The ways compiled C reaches its functions, for the translator's discovery
   tests, compiled at -O2 and at -Os: every function must be an entry of the
   translation with no entry list. */
typedef int (*op_fn)(int);
#define NOINLINE __attribute__((noinline))

volatile int input, sink;

NOINLINE int op_add(int x) { return x + 1; }
NOINLINE int op_sub(int x) { return x - 3; }
NOINLINE int op_neg(int x) { return -x; }
NOINLINE int op_twice(int x) { return x + x; }
NOINLINE int op_half(int x) { return x >> 1; }

/* A const array of function pointers, and one in initialised data that the
   start-up copies to RAM. */
static op_fn const rodata_ops[] = {op_add, op_sub, op_neg};
op_fn data_ops[] = {op_twice, op_half};

NOINLINE int pick(int i, int x) { return rodata_ops[i](x); }

/* A dense switch whose cases call functions reached from nowhere else. */
NOINLINE int case_a(int x) { return x ^ 0x11; }
NOINLINE int case_b(int x) { return x ^ 0x22; }
NOINLINE int case_c(int x) { return x | 0x44; }
NOINLINE int case_d(int x) { return x & 0x88; }
NOINLINE int case_e(int x) { return x - 0x10; }
NOINLINE int dispatch(int state, int x)
{
    switch (state) {
    case 0: return case_a(x);
    case 1: return case_b(x) + 1;
    case 2: return case_c(x) + 2;
    case 3: return case_d(x) - 1;
    case 4: return case_e(x) ^ 3;
    case 5: return x + 5;
    case 6: return x - 7;
    default: return 0;
    }
}

/* Callbacks stored in RAM structures at run time. */
struct object {
    int x;
    void (*update)(struct object*);
};
struct object objects[4];
NOINLINE void obj_walk(struct object* o) { o->x += 1; }
NOINLINE void obj_jump(struct object* o)
{
    o->x += 2;
    if (o->x > 10) o->update = obj_walk;
}
NOINLINE void spawn(int i, int kind) { objects[i].update = kind ? obj_jump : obj_walk; }
NOINLINE void update_all(void)
{
    for (int i = 0; i < 4; i++)
        if (objects[i].update) objects[i].update(&objects[i]);
}

/* A function pointer passed as an argument, and recursion. */
NOINLINE int apply(op_fn f, int x) { return f(x); }
NOINLINE int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

/* An interrupt handler that calls through a pointer set at start-up. */
void (*vblank_hook)(void);
NOINLINE void frame_hook(void) { sink = sink + 1; }
__attribute__((interrupt_handler)) void vblank(void)
{
    if (vblank_hook) vblank_hook();
}

int main(void)
{
    spawn(0, input);
    spawn(1, 1);
    vblank_hook = frame_hook;
    for (;;) {
        sink = pick(input & 1, input);
        sink = data_ops[input & 1](input);
        sink = dispatch(input, 3);
        update_all();
        sink = apply(op_neg, input);
        sink = fib(input & 7);
    }
}
