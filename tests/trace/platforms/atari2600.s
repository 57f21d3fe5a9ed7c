; A frame loop that reads the console switches and colours the background from a table whose last
; byte has bit 7 set. A 4 KiB cartridge at F000, built with ca65 -t none.
WSYNC = $02
COLUBK = $09
SWCHB = $0282
        .org $F000
codestart:
        sei
        cld
        ldx #$FF
        txs
frame:  lda SWCHB
        and #1
        beq frame
        ldx #0
line:   lda title,x
        bmi frame
        sta WSYNC
        sta COLUBK
        inx
        bne line
        jmp frame
codeend:
title:  .byte "SCOR", 'E' | $80
        .res $FFFC - *, $FF
        .word codestart, codestart
