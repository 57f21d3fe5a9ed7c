; Copies and checks records with the NMOS part's undocumented instructions: LAX/SAX move bytes,
; DCP counts down, SBX steps X, ISC and SLO work a checksum, ANC/ALR/ARR trim a value.
        .setcpu "6502X"

src     = $FB           ; a pointer in zero page
count   = $FD
sum     = $FE
buf     = $80           ; the record copied, in zero page
out     = $0400

start:  ldx #$FF
        txs
        lda #<records
        sta src
        lda #>records
        sta src+1
        lda #numrecords
        sta count
next:   jsr copyone
        dcp count               ; count - 1, compared with A (0 on the last)
        bne next
        jsr checksum
        jsr trim
        sta out+$80
        jmp finish

; One record of four bytes from (src),y to buf, then src moves on by four.
copyone:
        ldy #0
@loop:  lax (src),y             ; A and X both get the byte
        sax buf,y               ; A and X are equal: the byte itself
        iny
        cpy #4
        bne @loop
        lda src
        clc
        adc #4
        sta src
        bcc @done
        inc src+1
@done:  rts

; A checksum over the table: ISC increments the byte and subtracts it, SLO shifts one in.
checksum:
        lda #0
        sta sum
        ldx #tablelen
@loop:  txa
        axs #1                  ; X = (A and X) - 1: ca65's name of SBX
        lda sum
        isc table,x
        slo table,x
        sta sum
        txa
        bne @loop
        rts

; Keeps the low bits of the sum, halves it, rotates it into the carry.
trim:   lda sum
        anc #$7F
        alr #$FE
        arr #$C0
        rts

finish: lda #$20
        ldy #0
@clear: sta out+$100,y
        dey
        bne @clear
@halt:  jmp @halt

truthdata1:
numrecords = 3
records:
        .byte $01, $02, $03, $04
        .byte $11, $12, $13, $14
        .byte $10, $20, $30, $40
table:
        .byte $5A, $A5, $33, $CC, $0F, $F0, $FF, $80
tablelen = * - table
        .byte "COPIED", 0
