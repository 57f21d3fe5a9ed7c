; Prints a line of high-bit text through the monitor's COUT, then quits through ProDOS's MLI, whose
; command and parameter pointer follow the JSR. Built at 6000 with ca65 -t none.
.macpack apple2
COUT = $FDED
MLI = $BF00
codestart:
        ldx #0
print:  lda hello,x
        beq done
        jsr COUT
        inx
        bne print
done:   jsr quit
        rts
codeend:
hello:  scrcode "HELLO, APPLE"
        .byte $8D, 0
quit:   jsr MLI
inlinebytes:
        .byte $65
        .word params
afterprimm:
        brk
params: .byte 4, 0, 0, 0, 0, 0, 0
