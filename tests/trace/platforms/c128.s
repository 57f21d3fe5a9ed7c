; A BASIC line SYS 7181, a greeting printed through the KERNAL, then the ROM's print call with its
; text after the JSR and code after that. Built at 1C01 with ca65 -t c128.
CHROUT = $FFD2
PRIMM = $FF7D
        .word nextline, 10
        .byte $9E, "7181", 0
nextline:
        .word 0
codestart:
        ldx #0
print:  lda greeting,x
        beq done
        jsr CHROUT
        inx
        bne print
done:   jsr banner
        rts
codeend:
greeting:
        .byte "Commodore 128 ready", 13, 0
banner: jsr PRIMM
inlinetext:
        .byte "Written in 80 columns", 13, 0
afterprimm:
        lda #0
        sta $D020
        rts
