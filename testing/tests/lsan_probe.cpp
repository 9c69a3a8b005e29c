// Leaks one block from the project's own code, so that the sanitizer build's test
// can see that its leak suppressions do not hide such a leak.
#include <cstdio>
#include <cstdlib>

void* volatile last_block;

__attribute__((noinline)) void leak_a_block()
{
    last_block = std::malloc(4096);
    last_block = nullptr;
}

int main()
{
    leak_a_block();
    std::puts("one block of 4096 bytes left behind");
    return 0;
}
