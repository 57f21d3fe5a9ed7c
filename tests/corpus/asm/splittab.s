; Handlers reached through split tables: one table holds the low bytes and another the high bytes
; of each address, for a JMP through a vector and, minus one, for an RTS. The messages are found
; through split tables as well.
        .include "corpus.inc"

vector  = $FB
ptr     = $FD
state   = $02

        .segment "CODE"
start:  ldx     #0
@each:  stx     state
        jsr     callstate
        ldx     state
        inx
        cpx     #statecount
        bne     @each
        ldx     #0
@rts:   stx     state
        jsr     callrts
        ldx     state
        inx
        cpx     #statecount
        bne     @rts
        rts

callstate:
        lda     statelo,x
        sta     vector
        lda     statehi,x
        sta     vector+1
        jmp     (vector)

callrts:
        lda     rtshi,x
        pha
        lda     rtslo,x
        pha
        rts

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

stidle: ldx     #0
        jmp     say

strun:  ldx     #1
        jsr     say
        lda     #13
        jmp     CHROUT

stjump: ldx     #2
        jsr     say
        ldx     #3
        jmp     say

stfall: ldy     #8
@down:  tya
        ora     #'0'
        jsr     CHROUT
        dey
        bne     @down
        rts

stland: lda     #13
        jsr     CHROUT
        ldx     #4
        jmp     say

        .segment "RODATA"
statelo: .lobytes stidle, strun, stjump, stfall, stland
statehi: .hibytes stidle, strun, stjump, stfall, stland
statecount = statehi - statelo
rtslo:  .lobytes stland-1, stfall-1, stjump-1, strun-1, stidle-1
rtshi:  .hibytes stland-1, stfall-1, stjump-1, strun-1, stidle-1
msglo:  .lobytes m0, m1, m2, m3, m4
msghi:  .hibytes m0, m1, m2, m3, m4
m0:     .byte   "IDLE", 0
m1:     .byte   "RUNNING", 0
m2:     .byte   "JUMP", 0
m3:     .byte   "ING", 0
m4:     .byte   "LANDED", 13, 0
