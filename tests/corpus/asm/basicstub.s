; A C64 program started by RUN: the BASIC line 10 SYS 2061 jumps to the code at $080D. It clears
; the screen, prints a menu from a table of string addresses and answers keys through a table of
; key codes and handlers.
        .include "corpus.inc"

ptr     = $FB

        .segment "LOADADDR"
        .word   $0801

        .segment "EXEHDR"
        .word   basicend, 10            ; link to the next line, line number
        .byte   $9E, "2061", 0          ; SYS 2061
basicend:
        .word   0

        .segment "CODE"
start:  .assert start = 2061, error, "the SYS line must reach start"
        lda     #$93                    ; clear the screen
        jsr     CHROUT
        lda     #0
        sta     $D020
        sta     $D021
        ldx     #0
showmenu:
        txa
        pha
        lda     menulo,x
        ldy     menuhi,x
        jsr     printz
        pla
        tax
        inx
        cpx     #menucount
        bne     showmenu

waitkey:
        jsr     GETIN
        beq     waitkey
        ldx     #keycount - 1
findkey:
        cmp     keys,x
        beq     found
        dex
        bpl     findkey
        jmp     waitkey
found:  txa
        asl     a
        tax
        lda     handlers,x
        sta     ptr
        lda     handlers+1,x
        sta     ptr+1
        jmp     (ptr)

; Prints the zero-ended string at A (low) and Y (high).
printz: sta     ptr
        sty     ptr+1
        ldy     #0
@next:  lda     (ptr),y
        beq     @done
        jsr     CHROUT
        iny
        bne     @next
@done:  lda     #13
        jmp     CHROUT

dohelp: lda     #<helptext
        ldy     #>helptext
        jsr     printz
        jmp     waitkey

docolor:
        inc     colorindex
        lda     colorindex
        and     #7
        tax
        lda     colors,x
        sta     $D021
        jmp     waitkey

docount:
        ldx     #9
@loop:  txa
        ora     #'0'
        jsr     CHROUT
        dex
        bpl     @loop
        lda     #13
        jsr     CHROUT
        jmp     waitkey

doquit: lda     #<byetext
        ldy     #>byetext
        jmp     printz

        .segment "RODATA"
title:  .byte   "MAIN MENU", 0
item1:  .byte   "H - HELP", 0
item2:  .byte   "C - COLOUR", 0
item3:  .byte   "N - NUMBERS", 0
item4:  .byte   "Q - QUIT", 0
helptext:
        .byte   "PRESS A KEY OF THE MENU.", 0
byetext:
        .byte   "BYE.", 0
menulo: .lobytes title, item1, item2, item3, item4
menuhi: .hibytes title, item1, item2, item3, item4
menucount = menuhi - menulo
keys:   .byte   'H', 'C', 'N', 'Q'
keycount = * - keys
handlers:
        .word   dohelp, docolor, docount, doquit
colors: .byte   0, 6, 2, 5, 9, 11, 12, 15

        .segment "DATA"
colorindex:
        .byte   0
