; Every documented opcode once, with a table that allops.dat marks as data and a few bytes that are
; not opcodes. It is never run: it only has to come back byte for byte from its listing.
;
; Absolute operands below $0100 are written a: so that the listing must keep them absolute, and the
; branches reach both ends of their range.
        .setcpu "6502"

zpage   = $44           ; any zero-page location
low     = $0080         ; an absolute address that would also fit in zero page
high    = $C0DE
top     = $FFFF

        .segment "CODE"

table:  .byte $00, $01, $02, $7F, $80, $FE, $FF, $EA
        .byte $A9, $4C, $20, $60, $10, $6C, $00, $C0
        .byte $DE, $AD, $BE
tableend:
        .assert tableend = $C013, error, "allops.dat expects the table at C000-C012"

; ---- loads and stores ----
        lda #$00
        lda zpage
        lda zpage,x
        lda high
        lda a:low
        lda high,x
        lda a:low,y
        lda (zpage,x)
        lda (zpage),y
        ldx #$FF
        ldx zpage
        ldx zpage,y
        ldx a:low
        ldx top,y
        ldy #$80
        ldy zpage
        ldy zpage,x
        ldy high
        ldy a:low,x
        sta zpage
        sta zpage,x
        sta a:low
        sta high,x
        sta high,y
        sta ($FF,x)
        sta ($00),y
        stx zpage
        stx zpage,y
        stx a:low
        sty zpage
        sty zpage,x
        sty a:low

; ---- arithmetic and logic ----
        adc #$01
        adc zpage
        adc zpage,x
        adc high
        adc high,x
        adc a:low,y
        adc (zpage,x)
        adc (zpage),y
        sbc #$01
        sbc zpage
        sbc zpage,x
        sbc a:low
        sbc high,x
        sbc high,y
        sbc (zpage,x)
        sbc (zpage),y
        and #$0F
        and zpage
        and zpage,x
        and high
        and a:low,x
        and high,y
        and (zpage,x)
        and (zpage),y
        ora #$F0
        ora zpage
        ora zpage,x
        ora high
        ora high,x
        ora a:low,y
        ora (zpage,x)
        ora (zpage),y
        eor #$AA
        eor zpage
        eor zpage,x
        eor high
        eor high,x
        eor high,y
        eor (zpage,x)
        eor (zpage),y
        bit zpage
        bit a:low

; ---- compares ----
        cmp #$7F
        cmp zpage
        cmp zpage,x
        cmp high
        cmp high,x
        cmp high,y
        cmp (zpage,x)
        cmp (zpage),y
        cpx #$00
        cpx zpage
        cpx a:low
        cpy #$00
        cpy zpage
        cpy high

; ---- read-modify-write ----
        inc zpage
        inc zpage,x
        inc high
        inc a:low,x
        dec zpage
        dec zpage,x
        dec a:low
        dec high,x
        asl a
        asl zpage
        asl zpage,x
        asl high
        asl high,x
        lsr a
        lsr zpage
        lsr zpage,x
        lsr a:low
        lsr high,x
        rol a
        rol zpage
        rol zpage,x
        rol high
        rol a:low,x
        ror a
        ror zpage
        ror zpage,x
        ror high
        ror high,x

; ---- implied ----
        brk
        php
        plp
        pha
        pla
        clc
        sec
        cli
        sei
        clv
        cld
        sed
        dex
        dey
        inx
        iny
        tax
        tay
        txa
        tya
        tsx
        txs
        nop

; ---- bytes that are not opcodes ----
        .byte $02, $03, $FF

; ---- branches: offsets 00, 7F, 80 and FE, then ordinary ones ----
        bpl next
next:   bvc far
        .res 127, $EA
far:
back:   .res 126, $EA
        bvs back
self:   bmi self
        bcc done
        bcs self
        bne done
        beq self

; ---- jumps and returns ----
done:   jsr high
        jmp ($1234)
        jmp a:low
        rti
        rts
