/* Text on the fix layer: strings, a small printf, fills, and the system ROM's
   message queue. */
#include <stdarg.h>

#include "game.h"

static u16 attr;

static void fix_at(u8 col, u8 row)
{
    REG_VRAMMOD = 32;
    REG_VRAMADDR = FIX_MAP + col * 32 + row + 2;
}

static void put(char c)
{
    REG_VRAMRW = attr | (u8)c;
}

void fix_puts(u8 col, u8 row, u8 palette, const char *text)
{
    fix_at(col, row);
    attr = palette << 12;
    while (*text)
        put(*text++);
}

void fix_fill(u8 col, u8 row, u8 count, u16 tile)
{
    fix_at(col, row);
    while (count--)
        REG_VRAMRW = tile;
}

void fix_clear_row(u8 row)
{
    fix_fill(0, row, 40, 0x20);
}

/* Digits of n, the first ones padded out to width. */
static void put_unsigned(u32 n, u16 base, s16 width, char pad)
{
    if (n >= base)
        put_unsigned(n / base, base, width - 1, pad);
    else
        while (--width > 0)
            put(pad);
    put("0123456789ABCDEF"[n % base]);
}

/* %b %c %d %o %s %u %x with an optional 0 flag and width; l is taken and ignored. */
void fix_printf(u8 col, u8 row, u8 palette, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    fix_at(col, row);
    attr = palette << 12;
    for (; *format; format++) {
        char pad = ' ';
        s16 width = 0;
        if (*format != '%') {
            put(*format);
            continue;
        }
        format++;
        if (*format == '0') {
            pad = '0';
            format++;
        }
        while (*format >= '0' && *format <= '9')
            width = width * 10 + *format++ - '0';
        if (*format == 'l')
            format++;
        switch (*format) {
        case 'b':
            VISIT(PATH_FMT_B);
            put_unsigned(va_arg(args, unsigned), 2, width, pad);
            break;
        case 'c':
            VISIT(PATH_FMT_C);
            put(va_arg(args, int));
            break;
        case 'd': {
            int value = va_arg(args, int);
            VISIT(PATH_FMT_D);
            if (value < 0) {
                put('-');
                value = -value;
                width--;
            }
            put_unsigned(value, 10, width, pad);
            break;
        }
        case 'o':
            VISIT(PATH_FMT_O);
            put_unsigned(va_arg(args, unsigned), 8, width, pad);
            break;
        case 's': {
            const char *s = va_arg(args, const char *);
            VISIT(PATH_FMT_S);
            while (*s) {
                put(*s++);
                width--;
            }
            while (width-- > 0)
                put(pad);
            break;
        }
        case 'u':
            VISIT(PATH_FMT_U);
            put_unsigned(va_arg(args, unsigned), 10, width, pad);
            break;
        case 'x':
            VISIT(PATH_FMT_X);
            put_unsigned(va_arg(args, unsigned), 16, width, pad);
            break;
        case '%':
            put('%');
            break;
        case 0:
            format--;
            break;
        default:
            put('?');
            break;
        }
    }
    va_end(args);
}

/* Hands a message list to the system ROM, which writes it at the next MESS_OUT. */
void queue_message(const void *list)
{
    const void **end = BIOS_MESS_POINT;
    *end++ = list;
    BIOS_MESS_POINT = end;
}
