; A BASIC line SYS 1037, a greeting printed through the KERNAL and a line of screen codes copied to
; the screen at 8000. Built at 0401 with ca65 -t pet.
.macpack cbm
CHROUT = $FFD2
        .word nextline, 10
        .byte $9E, "1037", 0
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
        sta $8000,x
        inx
        bne copy1
done:   rts
codeend:
greeting:
        .byte "Hello from the PET", 13, 0
title:  scrcode "commodore basic"
        .byte 0
