; A small command monitor for a machine with a character output routine at
; $FFD2 and a line input routine at $FFCF: it reads a line into a buffer
; past the program, looks the command letter up and dispatches.

CHROUT  = $FFD2
CHRIN   = $FFCF

ptr     = $FB                   ; text pointer for (ptr),y
arg     = $FD                   ; parsed 16-bit argument

.segment "CODE"

start:  ldx #$FF
        txs
        lda #<banner            ; the halves go through different registers
        ldy #>banner
        jsr print
mainloop:
        lda #<prompt
        ldy #>prompt
        jsr print
        jsr readline
        lda line
        beq mainloop
        ldx #ncmds-1
@find:  cmp cmdchars,x
        beq @found
        dex
        bpl @find
        jsr error
        jmp mainloop
@found: jsr parsearg
        jsr dispatch
        jmp mainloop

; Dispatch through a table of addresses minus one: push, then RTS.
dispatch:
        lda handlers_hi,x
        pha
        lda handlers_lo,x
        pha
        rts

readline:
        ldx #0
@next:  jsr CHRIN
        cmp #$0D
        beq @done
        sta line,x
        inx
        cpx #linelen-1
        bne @next
@done:  lda #0
        sta line,x
        rts

; The argument: hex digits after the command letter, into arg/arg+1.
parsearg:
        lda #0
        sta arg
        sta arg+1
        ldy #1
@digit: lda line,y
        beq @end
        sec
        sbc #'0'
        cmp #10
        bcc @add
        sbc #'A'-'0'-10
        cmp #16
        bcs @end
@add:   asl arg
        rol arg+1
        asl arg
        rol arg+1
        asl arg
        rol arg+1
        asl arg
        rol arg+1
        ora arg
        sta arg
        iny
        bne @digit
@end:   rts

; Print the zero-terminated text at A (low) and Y (high).
print:  sta ptr
        sty ptr+1
        ldy #0
@loop:  lda (ptr),y
        beq @done
        jsr CHROUT
        iny
        bne @loop
        inc ptr+1
        bne @loop
@done:  rts

error:  lda #<errtext
        ldy #>errtext
        jmp print

; The handlers.
cmd_help:
        ldx #0
@next:  lda helptab,x
        ldy helptab+1,x
        beq @done
        stx save
        jsr print
        ldx save
        inx
        inx
        bne @next
@done:  rts

cmd_dump:
        ldy #0
@byte:  lda (arg),y
        jsr hexbyte
        lda #' '
        jsr CHROUT
        iny
        cpy #8
        bne @byte
        lda #$0D
        jmp CHROUT

cmd_fill:
        ldy #0
        lda #$00                ; a constant pair: not an address
        ldx #$02
@page:  sta (arg),y
        iny
        bne @page
        inc arg+1
        dex
        bne @page
        rts

cmd_go: jmp (arg)

; The message with number ARG of msgtab, its address computed the way
; cc65 indexes a table: index in A/X, the table's halves added with carry.
cmd_msg:
        lda arg
        and #3
        asl a
        ldx #0
        clc
        adc #<msgtab
        tay
        txa
        adc #>msgtab
        sty ptr
        sta ptr+1
        ldy #1
        lda (ptr),y
        tax
        dey
        lda (ptr),y
        pha
        txa
        tay
        pla
        jmp print

hexbyte:
        pha
        lsr a
        lsr a
        lsr a
        lsr a
        jsr hexdigit
        pla
        and #$0F
hexdigit:
        tax
        lda hexchars,x
        jmp CHROUT

.segment "RODATA"

cmdchars:
        .byte "?DFGM"
ncmds   = * - cmdchars
handlers_lo:
        .lobytes cmd_help-1, cmd_dump-1, cmd_fill-1, cmd_go-1, cmd_msg-1
handlers_hi:
        .hibytes cmd_help-1, cmd_dump-1, cmd_fill-1, cmd_go-1, cmd_msg-1

banner: .byte "MINI MONITOR 1.2", $0D, $0A, 0
prompt: .byte $0D, $0A, "> ", 0
errtext:
        .byte "?", $09, "WHAT?", $0D, $0A, 0
helptext:
        .byte "? HELP", $0D, $0A
        .byte "D ADDR", $09, "DUMP", $0D, $0A
        .byte "F ADDR", $09, "FILL 2 PAGES", $0D, $0A
        .byte "G ADDR", $09, "GO", $0D, $0A
        .byte "M N", $09, "MESSAGE N", $0D, $0A, 0
; Help lines start inside the text: label+k words.
helptab:
        .addr helptext, helptext+8, helptext+20, helptext+40, 0
msgtab: .addr msg0, msg1, msg2, msg3
msg0:   .byte "READY.", 0
msg1:   .byte "BREAK", $09, "AT ", 0
msg2:   .byte "OUT OF MEMORY", $0D, $0A, 0
msg3:   .byte "OK", 0
hexchars:
        .byte "0123456789ABCDEF"

.segment "BSS"

linelen = 40
save:   .res 1
line:   .res linelen
