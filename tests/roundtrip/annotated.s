; A program listed with hand-written data files (annotated*.dat): names in every operand form that
; takes one, labels on operand bytes and inside regions, DATA and ASCII rows of several widths,
; comments and comment lines. The .assert lines pin the addresses that the data files name.
        .setcpu "6502"

zpvar   = $0080
buffer  = $0200
chrout  = $FFD2

        .segment "CODE"
start:  lda     #$05
        sta     a:zpvar                 ; a name below $0100 in an absolute operand
        lda     zpvar
        ldx     #3
        lda     table,x
        sta     buffer,y
        jsr     chrout
loop:   dex
        bne     loop
        jsr     asubroutinewithanamethirtyninecharslong
        jmp     (vector)
patch:  lda     $1234                   ; its operand bytes are named

        .byte   $02                     ; not an opcode
        lda     $EAEA                   ; a region starts under its operand
        .assert * = $1022, error, "annotated.dat starts a region at $1020"
        rts
asubroutinewithanamethirtyninecharslong:
        ldy     table+3
        rts
table:  .byte   $00, $01, $02, $03, $04, $05, $06, $07, $FF, $FE
text:   .byte   "A;B ", $22, "C  "
longtext:
        .byte   "A LINE OF TEXT LONGER THAN THE COMMENT COLUMN, SO THAT THE COMMENT FOLLOWS IT: END"
wide:   .byte   1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24
        .byte   $A9, $00, $60
vector: .word   start
        rts
tail:   .byte   "XYZM"

        .assert asubroutinewithanamethirtyninecharslong = $1023, error, "annotated*.dat expect this address"
        .assert table = $1027, error, "annotated*.dat expect this address"
        .assert text = $1031, error, "annotated*.dat expect this address"
        .assert longtext = $1039, error, "annotated*.dat expect this address"
        .assert wide = $108B, error, "annotated*.dat expect this address"
        .assert vector = $10A6, error, "annotated*.dat expect this address"
        .assert tail = $10A9, error, "annotated*.dat expect this address"
