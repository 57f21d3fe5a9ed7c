; A BASIC line SYS 2061, then a greeting printed through the KERNAL and a title copied to the
; screen in screen codes. Built at 0801 with ca65 -t c64.
.macpack cbm
CHROUT = $FFD2
        .word nextline, 10
        .byte $9E, "2061", 0
nextline:
        .word 0
codestart:
        ldx #0
print:  lda greeting,x
        beq copy
        jsr CHROUT
        inx
        bne print
copy:   ldx #0
copy1:  lda title,x
        beq done
        sta $0400,x
        inx
        bne copy1
done:   rts
codeend:
greeting:
        .byte "Hello, world!", 13, 0
title:  scrcode "ready player one"
        .byte 0
