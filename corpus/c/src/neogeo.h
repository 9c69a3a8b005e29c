/* The machine as the C code sees it: registers, the system ROM's variables and its
   call table (system.inc has the same for the assembly). */
#ifndef NEOGEO_H
#define NEOGEO_H

#define REG8(a) (*(volatile unsigned char *)(a))
#define REG16(a) (*(volatile unsigned short *)(a))

#define REG_WATCHDOG REG8(0x300001)
#define REG_SOUND REG8(0x320000)
#define REG_VRAMADDR REG16(0x3C0000)
#define REG_VRAMRW REG16(0x3C0002)
#define REG_VRAMMOD REG16(0x3C0004)
#define REG_LSPCMODE REG16(0x3C0006)
#define REG_IRQACK REG16(0x3C000C)
#define PALETTES ((volatile unsigned short *)0x400000)
#define BACKDROP REG16(0x401FFE)

#define FIX_MAP 0x7000 /* column c, row r at FIX_MAP + 32c + r; visible rows from 2 */
#define SCB1 0x0000
#define SCB2 0x8000
#define SCB3 0x8200
#define SCB4 0x8400

#define BIOS_SYSTEM_MODE REG8(0x10FD80)
#define BIOS_P1CURRENT REG8(0x10FD96)
#define BIOS_P1CHANGE REG8(0x10FD97)
#define BIOS_P1REPEAT REG8(0x10FD98)
#define BIOS_P2CURRENT REG8(0x10FD9C)
#define BIOS_P2CHANGE REG8(0x10FD9D)
#define BIOS_P2REPEAT REG8(0x10FD9E)
#define BIOS_STATCURNT REG8(0x10FDAC)
#define BIOS_STATCHANGE REG8(0x10FDAD)
#define BIOS_USER_REQUEST REG8(0x10FDAE)
#define BIOS_USER_MODE REG8(0x10FDAF)
#define BIOS_START_FLAG REG8(0x10FDB4)
#define BIOS_MESS_POINT (*(void *volatile *)0x10FDBE)
#define BIOS_VBLANKS REG16(0x10FE00)

/* Buttons as BIOS_P1CURRENT holds them; start and select as BIOS_STATCURNT does. */
#define JOY_UP 0x01
#define JOY_DOWN 0x02
#define JOY_LEFT 0x04
#define JOY_RIGHT 0x08
#define JOY_A 0x10
#define JOY_B 0x20
#define JOY_C 0x40
#define JOY_D 0x80
#define STAT_P1_START 0x01
#define STAT_P1_SELECT 0x02
#define STAT_P2_START 0x04
#define STAT_P2_SELECT 0x08

/* The system ROM's call table. */
typedef void (*bios_routine)(void);
#define SYSTEM_RETURN ((bios_routine)0xC00444)
#define SYSTEM_IO ((bios_routine)0xC0044A)
#define CREDIT_CHECK ((unsigned (*)(void))0xC00450)
#define FIX_CLEAR ((bios_routine)0xC004C2)
#define LSP_1ST ((bios_routine)0xC004C8)
#define MESS_OUT ((bios_routine)0xC004CE)

/* MESS_OUT's commands (words). */
#define MESS_END 0
#define MESS_ATTR 1
#define MESS_ADDR 2
#define MESS_STEP 3
#define MESS_TEXT 4
#define MESS_FILL 5

#endif
