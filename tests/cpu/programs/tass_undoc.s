; Scrolls a row of colours and mixes two tables on the NMOS part, in its undocumented instructions:
; RLA and SRE rotate and mix, RRA adds, DCP and ISB count, LAX #0 clears A and X at once. The
; routines carry the names of mnemonics, which 64tass takes as labels with a colon.
        .cpu "6502i"
        * = $0900

row     = $0400
colours = $D800
count   = $FB
carry   = $FC

start   lax #0                  ; A = X = 0
        sta carry
        lda #8
        sta count
frame   jsr lax
        jsr sre
        jsr rra
        dcp count               ; count - 1, compared with A
        bne frame
        jsr isc
-       jmp -

; Rotates the colour row left by one bit, with the carry going round.
lax:
        ldx #39
        lsr carry
-       rla colours,x           ; ROL then AND
        dex
        bpl -
        rol carry
        rts

; Mixes the table into the row: shifts each byte right and EORs it in.
sre:
        ldy #15
-       lda mask,y
        sre row,y
        dey
        bpl -
        rts

; Adds the steps into the row with the carry of each ROR.
rra:
        ldx #15
        clc
-       lda steps,x
        rra row+16,x
        dex
        bpl -
        rts

; Counts the bytes of the row that come to 0 when incremented: ISB increments and subtracts.
isc:
        ldx #0
        ldy #0
-       lda #$FF
        isb row,x
        bne +
        iny
+       inx
        cpx #40
        bne -
        tya
        sbx #0                  ; X = A and X
        stx carry
        rts

truthdata1
mask    .byte $81, $42, $24, $18, $18, $24, $42, $81
        .byte $FF, $00, $FF, $00, $0F, $F0, $0F, $F0
steps   .byte 1, 2, 3, 4, 5, 6, 7, 8, 8, 7, 6, 5, 4, 3, 2, 1
        .text "MIXED"
