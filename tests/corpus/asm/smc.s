; Self-modifying code: a block copy whose absolute addresses are patched, a JMP whose target is
; stored into it from immediate pointer loads, a counter kept in an immediate operand and a loop
; whose INX is turned into a DEX.
        .include "corpus.inc"

        .segment "LOADADDR"
        .word   $C000

        .segment "CODE"
start:  lda     #<source                ; copy source to target, 32 bytes
        ldx     #>source
        sta     copysrc
        stx     copysrc+1
        lda     #<target
        ldx     #>target
        sta     copydst
        stx     copydst+1
        ldy     #32
        jsr     copy

        lda     #<greet                 ; the next call goes to greet
        ldx     #>greet
        jsr     setjump
        jsr     jumper
        lda     #<count
        ldx     #>count
        jsr     setjump
        jsr     jumper
        jsr     jumper

        lda     #$CA                    ; DEX: the loop now counts down
        sta     step
        ldx     #5
        jsr     stepper
        lda     #$E8                    ; INX again
        sta     step
        rts

; Copies Y bytes from copysrc to copydst; both addresses sit in the instructions.
copy:   ldx     #0
copyloop:
        copysrc = * + 1
        lda     $FFFF,x
        copydst = * + 1
        sta     $FFFF,x
        inx
        dey
        bne     copyloop
        rts

setjump:
        sta     jumpto
        stx     jumpto+1
        rts

jumper:
        jumpto = * + 1
        jmp     $FFFF

greet:  ldx     #0
@next:  lda     hello,x
        beq     @done
        jsr     CHROUT
        inx
        bne     @next
@done:  rts

; The immediate operand is the counter: each call prints it and adds one.
count:
        counter = * + 1
        lda     #'0'
        jsr     CHROUT
        inc     counter
        rts

stepper:
        ldy     #4
steploop:
        txa
        ora     #'0'
        jsr     CHROUT
step:   inx
        dey
        bne     steploop
        rts

        .segment "RODATA"
hello:  .byte   "HELLO FROM A PATCHED JMP", 13, 0
source: .byte   $00, $01, $02, $03, $04, $05, $06, $07, $08, $09, $0A, $0B, $0C, $0D, $0E, $0F
        .byte   $A9, $4C, $20, $60, $EA, $EA, $EA, $EA, $FF, $FE, $FD, $FC, $FB, $FA, $F9, $F8

        .segment "DATA"
target: .res    32, $00
