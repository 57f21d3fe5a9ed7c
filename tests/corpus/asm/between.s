; Routines with their data between them: a sine table, a block of text, a table of routine
; addresses and the bytes of a few characters. Some routines follow data and are reached only
; through the address table.
        .include "corpus.inc"

ptr     = $FB
angle   = $02
result  = $03

        .segment "CODE"
main:   lda     #0
        sta     angle
@wave:  ldx     angle
        jsr     sine
        sta     result
        jsr     plotbar
        lda     angle
        clc
        adc     #8
        sta     angle
        bne     @wave
        jsr     showtext
        ldx     #0
@ops:   txa
        pha
        jsr     callop
        pla
        tax
        inx
        cpx     #opcount
        bne     @ops
        rts

; The sine of X (0-255 a full turn), 0-127 centred on 64.
sine:   txa
        and     #$3F
        tay
        txa
        and     #$40
        beq     @rising
        tya
        eor     #$3F
        tay
@rising:
        lda     sinetab,y
        lsr     a
        cpx     #$80
        bcc     @plus
        eor     #$FF
        sec
        adc     #63
        rts
@plus:  clc
        adc     #64
        rts

        .segment "TABLE1"
sinetab:
        .byte   0, 6, 12, 18, 25, 31, 37, 43, 49, 55, 61, 67, 73, 78, 84, 90
        .byte   95, 101, 106, 111, 116, 121, 126, 131, 135, 140, 144, 148, 152, 156, 160, 163
        .byte   167, 170, 173, 176, 178, 181, 183, 185, 187, 189, 191, 192, 193, 194, 195, 196
        .byte   197, 198, 198, 199, 199, 199, 199, 199, 199, 199, 198, 198, 197, 196, 195, 194

        .segment "CODE2"
plotbar:
        lda     result
        lsr     a
        lsr     a
        tax
        lda     #' '
@pad:   jsr     CHROUT
        dex
        bpl     @pad
        lda     #'*'
        jsr     CHROUT
        lda     #13
        jmp     CHROUT

showtext:
        lda     #<text
        sta     ptr
        lda     #>text
        sta     ptr+1
        ldy     #0
@next:  lda     (ptr),y
        beq     @done
        jsr     CHROUT
        inc     ptr
        bne     @next
        inc     ptr+1
        bne     @next
@done:  rts

        .segment "TEXT"
text:   .byte   "THE DATA BETWEEN THE ROUTINES IS PART OF THE PROGRAM: A TABLE OF SINES,", 13
        .byte   "THIS TEXT, THE ADDRESSES OF THE OPERATIONS AND A SMALL FONT.", 13, 0

        .segment "CODE3"
callop: txa
        asl     a
        tax
        lda     optable,x
        sta     ptr
        lda     optable+1,x
        sta     ptr+1
        jmp     (ptr)

        .segment "TABLE2"
optable:
        .word   opclear, opinvert, opdraw, opbeep
opcount = (* - optable) / 2

        .segment "CODE4"
; These follow the table and are reached only through it.
opclear:
        lda     #$93
        jmp     CHROUT

opinvert:
        lda     #$12
        jsr     CHROUT
        lda     #'X'
        jsr     CHROUT
        lda     #$92
        jmp     CHROUT

opdraw: ldx     #0
@row:   lda     font,x
        ldy     #8
@bit:   asl     a
        pha
        lda     #' '
        bcc     @put
        lda     #'#'
@put:   jsr     CHROUT
        pla
        dey
        bne     @bit
        lda     #13
        jsr     CHROUT
        inx
        cpx     #fontsize
        bne     @row
        rts

opbeep: lda     #15
        sta     $D418
        lda     #$09
        sta     $D405
        lda     #$11
        sta     $D404
        rts

        .segment "FONT"
font:   .byte   $00, $00, $00, $00, $00, $00, $00, $00      ; blank
        .byte   $18, $3C, $66, $7E, $66, $66, $66, $00      ; A
        .byte   $7C, $66, $66, $7C, $66, $66, $7C, $00      ; B
        .byte   $FF, $FF, $FF, $FF, $FF, $FF, $FF, $FF      ; solid
fontsize = * - font
