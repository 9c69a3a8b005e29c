/* The memory helpers the compiler calls for structure copies and clears: a long at a
   time where both ends are even, else a byte at a time. Built so that the compiler
   does not turn their loops back into calls to themselves. */
#define NO_LIBCALLS __attribute__((optimize("no-tree-loop-distribute-patterns")))

typedef unsigned long __attribute__((may_alias)) word32;

NO_LIBCALLS void *memset(void *dst, int value, unsigned long n)
{
    unsigned char *d = dst;
    if (!((unsigned long)d & 1)) {
        unsigned long fill = (unsigned char)value;
        fill |= fill << 8;
        fill |= fill << 16;
        for (; n >= 4; n -= 4, d += 4)
            *(word32 *)d = fill;
    }
    while (n--)
        *d++ = (unsigned char)value;
    return dst;
}

NO_LIBCALLS void *memcpy(void *dst, const void *src, unsigned long n)
{
    unsigned char *d = dst;
    const unsigned char *s = src;
    if (!(((unsigned long)d | (unsigned long)s) & 1))
        for (; n >= 4; n -= 4, d += 4, s += 4)
            *(word32 *)d = *(const word32 *)s;
    while (n--)
        *d++ = *s++;
    return dst;
}

NO_LIBCALLS void *memmove(void *dst, const void *src, unsigned long n)
{
    unsigned char *d = dst;
    const unsigned char *s = src;
    if (d < s)
        return memcpy(dst, src, n);
    while (n--)
        d[n] = s[n];
    return dst;
}
