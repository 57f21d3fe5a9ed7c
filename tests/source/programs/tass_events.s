; An event queue with handlers: events are posted into a ring past the
; program and dispatched through an address-minus-one table; timers are
; records that hold their handler's address; the log is text with CR/LF.
; Origin: 64tass -D ORG=$XXXX

CHROUT  = $FFD2
QSIZE   = 16

msgp    = $FB

* = ORG

start   ldx #0
        stx qhead
        stx qtail
        ; 16-bit tick counter set to 256: two constants
        lda #$00
        ldy #$01
        sta clock
        sty clock+1
        lda #EV_HELLO
        jsr post
        lda #EV_TICK
        jsr post
        lda #EV_TICK
        jsr post
        lda #EV_QUIT
        jsr post
mainloop
        jsr runtimers
        jsr take
        bcs mainloop
        jsr dispatch
        lda running
        bne mainloop
        jmp chain

post    ldx qtail
        sta queue,x
        inx
        txa
        and #QSIZE-1
        sta qtail
        rts

take    ldx qhead
        cpx qtail
        sec
        beq +
        lda queue,x
        inx
        txa
        and #QSIZE-1
        sta qhead
        lda queue-1,x
        clc
+       rts

dispatch
        asl a
        tax
        lda handlers+1,x
        pha
        lda handlers,x
        pha
        rts

handlers .rta on_hello, on_tick, on_quit, on_timer

EV_HELLO = 0
EV_TICK  = 1
EV_QUIT  = 2
EV_TIMER = 3

on_hello
        lda #1
        sta running
        ldx #<msg_hello
        ldy #>msg_hello
        jmp say

on_tick inc clock
        bne +
        inc clock+1
+       ldx #<msg_tick
        ldy #>msg_tick
        jmp say

on_quit lda #0
        sta running
        ldx #<msg_quit
        ldy #>msg_quit
        jmp say

on_timer
        ldx #<msg_timer
        ldy #>msg_timer
        jmp say

; Count each timer down; at zero, call the handler of its record.
runtimers
        ldx #0
-       lda timers,x
        beq +
        dec timers,x
        bne +
        lda timers+1,x
        sta timerjmp+1
        lda timers+2,x
        sta timerjmp+2
        stx savex
timerjmp jsr $0000              ; patched with the timer's handler
        ldx savex
+       inx
        inx
        inx
        cpx #ntimers*3
        bne -
        rts

timer_beep
        lda #EV_TIMER
        jmp post

timer_stop
        lda #EV_QUIT
        jmp post

say     stx msgp
        sty msgp+1
        ldy #0
-       lda (msgp),y
        beq +
        jsr CHROUT
        iny
        bne -
+       rts

; count, handler
timers  .byte 3
        .word timer_beep
        .byte 7
        .word timer_stop
        .byte 0
        .word timer_beep
ntimers = (* - timers) / 3

msgnames .byte <msg_hello, <msg_tick, <msg_quit, <msg_timer
msgnamesh .byte >msg_hello, >msg_tick, >msg_quit, >msg_timer

msg_hello .text "EVENTS ON", 13, 10, 0
msg_tick  .text "TICK", 9, "+1", 13, 10, 0
msg_quit  .text "QUIT", 13, 10, 0
msg_timer .text "TIMER!", 13, 10, 0

; The next stage is loaded right after this program: go on there when it is.
chain   lda stage_flag
        bne continue
        rts
stage_flag .byte 0

continue
queue   .fill QSIZE
qhead   .fill 1
qtail   .fill 1
running .fill 1
savex   .fill 1
clock   .fill 2
