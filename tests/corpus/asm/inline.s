; Routines that take their arguments from the bytes after the JSR: print reads a zero-ended string
; and returns past it, gotoxy reads two bytes, and printp reads the address of a string.
        .include "corpus.inc"

ptr     = $FB
argptr  = $FD
col     = $D3
row     = $D6
PLOT    = $FFF0

        .segment "CODE"
main:   jsr     print
        data
        .byte   "INLINE DATA AFTER JSR", 13, 0
        code
        jsr     gotoxy
        data
        .byte   5, 10
        code
        jsr     print
        data
        .byte   "AT ROW 5, COLUMN 10", 0
        code
        ldx     #0
loop:   stx     counter
        jsr     printp
        data
        .word   lines
        code
        jsr     printnum
        ldx     counter
        inx
        cpx     #3
        bne     loop
        jsr     print
        data
        .byte   13, "DONE.", 13, 0
        code
        rts

; The string after the JSR is printed; the return address is moved past its zero.
print:  pla
        sta     ptr
        pla
        sta     ptr+1
        ldy     #0
@next:  inc     ptr
        bne     @read
        inc     ptr+1
@read:  lda     (ptr),y
        beq     @done
        jsr     CHROUT
        jmp     @next
@done:  lda     ptr+1
        pha
        lda     ptr
        pha
        rts

; Two bytes after the JSR: the row and the column.
gotoxy: pla
        sta     argptr
        pla
        sta     argptr+1
        ldy     #1
        lda     (argptr),y
        tax
        iny
        lda     (argptr),y
        tay
        clc
        jsr     PLOT
        clc
        lda     argptr
        adc     #2
        tax
        lda     argptr+1
        adc     #0
        pha
        txa
        pha
        rts

; A word after the JSR: the address of a zero-ended string.
printp: pla
        sta     argptr
        pla
        sta     argptr+1
        ldy     #1
        lda     (argptr),y
        sta     ptr
        iny
        lda     (argptr),y
        sta     ptr+1
        ldy     #0
@next:  lda     (ptr),y
        beq     @done
        jsr     CHROUT
        iny
        bne     @next
@done:  lda     argptr
        clc
        adc     #2
        sta     argptr
        bcc     @back
        inc     argptr+1
@back:  lda     argptr+1
        pha
        lda     argptr
        pha
        rts

printnum:
        lda     counter
        ora     #'0'
        jsr     CHROUT
        lda     #13
        jmp     CHROUT

counter:
        data
        .byte   0

        .segment "RODATA"
lines:  .byte   "LINE ", 0
