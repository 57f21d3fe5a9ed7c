; Prints a menu on the 65C02 and runs the entry picked: strings through (zp) with no index, the
; picked entry through JMP (abs,X), loops on BRA, INC A and DEC A to count. Some routines carry the
; names of the CPU's own mnemonics, which 64tass takes as labels with a colon.
        .cpu "65c02"
        * = $4000

text    = $80
choice  = $82
screen  = $0400
keys    = $DC01

start   ldx #0
menu    lda items,x
        sta text
        lda items+1,x
        sta text+1
        phx
        jsr bra
        plx
        inx
        inx
        cpx #itemsend - items
        bne menu
wait    lda keys
        bit #$10                ; the fire button
        bne wait
        and #$03
        asl a
        tax
        jmp (actions,x)

; Prints the string at (text) up to its 0, one character a step.
bra:
        ldy #0
-       lda (text)
        beq +
        sta screen,y
        iny
        inc text
        bne -
        inc text+1
        bra -
+       rts

stz:
        stz choice
        bra wait
phx:
        lda choice
        inc a
        sta choice
        bra wait
down    lda choice
        dec a
        bmi stz
        sta choice
        bra wait
quit    jmp (resetvec)

truthdata1
items   .word title, first, second
itemsend
actions .word stz, phx, down, quit
resetvec = $FFFC
title   .null "MENU"
first   .null "UP"
second  .null "DOWN"
