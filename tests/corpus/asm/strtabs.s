; Messages through split tables of string addresses, ended three ways (zero, high bit set on the
; last character, a length byte in front), and actions through split tables of handlers reached by
; JMP (ind) and by RTS. The handlers and the strings are found only through the tables.
        .include "corpus.inc"

ptr     = $FB
vec     = $FD

        .segment "CODE"
main:   ldx     #0
@loop:  stx     $02
        jsr     say
        ldx     $02
        jsr     act
        ldx     $02
        jsr     shout
        ldx     $02
        jsr     count
        ldx     $02
        inx
        cpx     #4
        bne     @loop
        rts

; Message X, ended by a zero.
say:    lda     msglo,x
        sta     ptr
        lda     msghi,x
        sta     ptr+1
        ldy     #0
@next:  lda     (ptr),y
        beq     @done
        jsr     CHROUT
        iny
        bne     @next
@done:  rts

; Message X, its last character with the high bit set.
shout:  lda     loudlo,x
        sta     ptr
        lda     loudhi,x
        sta     ptr+1
        ldy     #0
@next:  lda     (ptr),y
        php
        and     #$7F
        jsr     CHROUT
        iny
        plp
        bpl     @next
        rts

; Message X, after its length.
count:  lda     lenlo,x
        sta     ptr
        lda     lenhi,x
        sta     ptr+1
        ldy     #0
        lda     (ptr),y
        tax
@next:  iny
        lda     (ptr),y
        jsr     CHROUT
        dex
        bne     @next
        rts

; Action X through JMP (vec) for even X, through RTS for odd X.
act:    txa
        lsr     a
        bcs     @rts
        lda     actlo,x
        sta     vec
        lda     acthi,x
        sta     vec+1
        jmp     (vec)
@rts:   lda     rtshi,x
        pha
        lda     rtslo,x
        pha
        rts

beep:   lda     #15
        sta     $D418
        rts

flash:  inc     $D020
        rts

clear:  lda     #147
        jmp     CHROUT

home:   lda     #19
        jmp     CHROUT

blink:  ldy     #0
@wait:  dey
        bne     @wait
        dec     $D020
        rts

reverse:
        lda     #18
        jsr     CHROUT
        lda     #146
        jmp     CHROUT

        .segment "RODATA"
        data
msglo:  .byte   <m0, <m1, <m2, <m3
msghi:  .byte   >m0, >m1, >m2, >m3
loudlo: .byte   <l0, <l1, <l2, <l3
loudhi: .byte   >l0, >l1, >l2, >l3
lenlo:  .byte   <n0, <n1, <n2, <n3
lenhi:  .byte   >n0, >n1, >n2, >n3
actlo:  .byte   <beep, <flash, <clear, <home
acthi:  .byte   >beep, >flash, >clear, >home
rtslo:  .byte   <(blink-1), <(reverse-1), <(blink-1), <(reverse-1)
rtshi:  .byte   >(blink-1), >(reverse-1), >(blink-1), >(reverse-1)
m0:     .byte   "READY", 0
m1:     .byte   "SET", 0
m2:     .byte   "GO GO GO", 0
m3:     .byte   "OK", 0
l0:     .byte   "HEL", 'P' | $80
l1:     .byte   'N' | $80
l2:     .byte   "WAI", 'T' | $80
l3:     .byte   "STO", 'P' | $80
n0:     .byte   5, "FIRST"
n1:     .byte   3, "TWO"
n2:     .byte   1, "C"
n3:     .byte   4, "LAST"
