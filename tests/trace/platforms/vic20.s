; A BASIC line SYS 4109, a greeting printed through the KERNAL and a line of screen codes copied to
; the unexpanded machine's screen. Built at 1001 with ca65 -t vic20.
.macpack cbm
CHROUT = $FFD2
        .word nextline, 10
        .byte $9E, "4109", 0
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
        sta $1E00,x
        inx
        bne copy1
done:   rts
codeend:
greeting:
        .byte 147, "Hello, VIC", 13, 0
title:  scrcode "press fire"
        .byte 0
