; A keyboard poller on the Rockwell part: flags in one zero-page byte, set and cleared by SMB and
; RMB and tested by BBR and BBS; the main loop runs on BRA.
        .setcpu "65C02"

flags   = $10           ; bit 0: a key waits, bit 1: shift, bit 7: quit
key     = $11
ptr     = $12
kbd     = $C000         ; the keyboard port: bit 7 set when a key is there
strobe  = $C010
screen  = $0400

start:  stz flags
        ldx #0
main:   jsr poll
        bbs7 flags, quit
        bbr0 flags, main
        rmb0 flags
        lda key
        cmp #$0D
        beq newline
        bbr1 flags, plain
        ora #$20                ; shifted: the other case
plain:  sta screen,x
        inx
        bra main
newline:
        jsr message
        ldx #0
        bra main
quit:   lda #<bye
        ldy #>bye
        jsr print
@stop:  bra @stop

; Reads the port; a key sets bit 0, the escape key bit 7, the shift key toggles bit 1.
poll:   lda kbd
        bpl @none
        sta strobe
        and #$7F
        cmp #$1B
        bne @notesc
        smb7 flags
        rts
@notesc:
        cmp #$0F
        bne @key
        bbs1 flags, @unshift
        smb1 flags
        rts
@unshift:
        rmb1 flags
        rts
@key:   sta key
        smb0 flags
@none:  rts

; The message of the line count in X's place, through the table of pointers.
message:
        txa
        and #3
        asl a
        tay
        lda messages,y
        pha
        lda messages+1,y
        tay
        pla
        ; fall into print

; Prints the string at A (low) and Y (high) up to its 0.
print:  sta ptr
        sty ptr+1
        ldy #0
@next:  lda (ptr),y
        beq @end
        sta screen+$40,y
        iny
        bne @next
@end:   rts

truthdata1:
messages:
        .word m0, m1, m2, m3
m0:     .byte "READY", 0
m1:     .byte "ONE LINE", 0
m2:     .byte "TWO LINES", 0
m3:     .byte "MANY", 0
bye:    .byte "BYE", 0
