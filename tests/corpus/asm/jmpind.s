; A ROM started by its RESET vector: RAM vectors set from immediate pointer loads and used through
; JMP (ind), a jump table of commands used through JMP (ind) with an index, and interrupt handlers
; that jump through their RAM vectors.
        .include "corpus.inc"

nmivec  = $0318
irqvec  = $0314
cmdvec  = $FB
ticks   = $02
ACIA    = $DE00

        .segment "CODE"
reset:  sei
        cld
        ldx     #$FF
        txs
        lda     #<nmihandler
        ldx     #>nmihandler
        sta     nmivec
        stx     nmivec+1
        lda     #<irqhandler
        ldy     #>irqhandler
        sta     irqvec
        sty     irqvec+1
        lda     #0
        sta     ticks
        cli
mainloop:
        jsr     readbyte
        cmp     #commandcount
        bcs     mainloop
        asl     a
        tax
        lda     commands,x
        sta     cmdvec
        lda     commands+1,x
        sta     cmdvec+1
        jsr     callcmd
        jmp     mainloop

callcmd:
        jmp     (cmdvec)

readbyte:
        lda     ACIA+1
        and     #$08
        beq     readbyte
        lda     ACIA
        rts

writebyte:
        pha
@wait:  lda     ACIA+1
        and     #$10
        beq     @wait
        pla
        sta     ACIA
        rts

cmdping:
        lda     #'P'
        jmp     writebyte

cmdticks:
        lda     ticks
        jmp     writebyte

cmdversion:
        ldx     #0
@next:  lda     version,x
        beq     @done
        jsr     writebyte
        inx
        bne     @next
@done:  rts

cmdpeek:
        jsr     readbyte
        sta     cmdvec
        jsr     readbyte
        sta     cmdvec+1
        ldy     #0
        lda     (cmdvec),y
        jmp     writebyte

cmdreset:
        jmp     (resetvector)

nmientry:
        jmp     (nmivec)

irqentry:
        jmp     (irqvec)

nmihandler:
        rti

irqhandler:
        pha
        inc     ticks
        lda     ACIA+1
        pla
        rti

        .segment "RODATA"
commands:
        .word   cmdping, cmdticks, cmdversion, cmdpeek, cmdreset
commandcount = (* - commands) / 2
version:
        .byte   "ROM 1.2", 0

        .segment "VECTORS"
        .word   nmientry
resetvector:
        .word   reset
        .word   irqentry
