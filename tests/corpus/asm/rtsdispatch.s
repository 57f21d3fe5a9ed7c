; A command interpreter: each command byte of a script picks a handler from a table of addresses
; minus one, which is pushed and reached by RTS. The handlers are found only through that table.
        .include "corpus.inc"

ptr     = $FB
acc     = $FD

        .segment "CODE"
run:    lda     #<script
        sta     ptr
        lda     #>script
        sta     ptr+1
        lda     #0
        sta     acc
next:   ldy     #0
        lda     (ptr),y
        cmp     #cmdcount
        bcs     bad
        jsr     dispatch
        inc     ptr
        bne     next
        inc     ptr+1
        jmp     next
bad:    rts

; Pushes the handler's address minus one; the RTS then runs it, and its own RTS comes back here.
dispatch:
        asl     a
        tax
        lda     commands+1,x
        pha
        lda     commands,x
        pha
        rts

cmdinc: inc     acc
        rts

cmddec: dec     acc
        rts

cmddouble:
        asl     acc
        rts

cmdprint:
        lda     acc
        lsr     a
        lsr     a
        lsr     a
        lsr     a
        jsr     hexdigit
        lda     acc
        and     #$0F
        jsr     hexdigit
        lda     #13
        jmp     CHROUT

hexdigit:
        tax
        lda     digits,x
        jmp     CHROUT

cmdclear:
        lda     #0
        sta     acc
        rts

cmdhalt:
        pla                             ; leave dispatch's caller: the run is over
        pla
        rts

cmdswap:
        lda     acc
        asl     a
        adc     #$80
        rol     a
        asl     a
        adc     #$80
        rol     a
        asl     a
        adc     #$80
        rol     a
        asl     a
        adc     #$80
        rol     a
        sta     acc
        rts

        .segment "RODATA"
commands:
        .word   cmdinc-1, cmddec-1, cmddouble-1, cmdprint-1
        .word   cmdclear-1, cmdhalt-1, cmdswap-1
cmdcount = (* - commands) / 2
digits: .byte   "0123456789ABCDEF"
script: .byte   0, 0, 2, 2, 3, 6, 3, 1, 3, 4, 0, 3, 5

        .segment "DATA"
scratch:
        .res    16, $00
