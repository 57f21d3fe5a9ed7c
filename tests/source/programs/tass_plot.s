; Plotting into a 40x25 character screen: row addresses in split tables,
; a pen routine reached through a vector, the fill character patched into
; the inner loop, and shapes as records of a position and a text pointer.
; Origin: 64tass -D ORG=$XXXX

SCREEN  = $0400
COLS    = 40

rowp    = $FB                   ; the screen row, for (rowp),y
shapep  = $FD

* = ORG

main    lda #<pen_solid         ; the pen: low half here, the high half later
        ldx #0
        stx nshapes
        sta penvec
        ldx #>pen_solid
        stx penvec+1
        jsr clear
        ldx #0
-       stx nshapes
        txa
        asl a
        clc
        adc #<shapes            ; cc65's indexed address: index low in A
        tay
        lda #0
        adc #>shapes
        sta shapep+1
        sty shapep
        ldy #1                  ; the record's address from the table
        lda (shapep),y
        tax
        dey
        lda (shapep),y
        sta shapep
        stx shapep+1
        jsr drawshape
        ldx nshapes
        inx
        cpx #(shapes_end-shapes)/2
        bne -
        lda #<pen_dotted
        sta penvec
        lda #>pen_dotted
        sta penvec+1
        ldx #24
        jsr setrow
        ldy #0
-       jsr pen
        iny
        cpy #COLS
        bne -
        rts

; Clear 1000 bytes: the count is two constants, the fill byte is patched.
clear   lda #' '
        sta fillchar
        lda #<SCREEN
        sta rowp
        lda #>SCREEN
        sta rowp+1
        lda #<1000
        ldx #>1000
        sta count
        stx count+1
        ldy #0
fillchar = * + 1
-       lda #$00
        sta (rowp),y
        inc rowp
        bne +
        inc rowp+1
+       lda count
        bne +
        dec count+1
+       dec count
        lda count
        ora count+1
        bne -
        rts

setrow  lda rows_lo,x
        sta rowp
        lda rows_hi,x
        sta rowp+1
        rts

pen     jmp (penvec)

pen_solid
        lda #$A0
        sta (rowp),y
        rts

pen_dotted
        tya
        and #1
        beq +
        lda #'.'
        sta (rowp),y
+       rts

; A shape record: row, column, address of its text.
drawshape
        ldy #0
        lda (shapep),y
        tax
        iny
        lda (shapep),y
        pha
        iny
        lda (shapep),y
        sta textaddr
        iny
        lda (shapep),y
        sta textaddr+1
        jsr setrow
        pla
        tay
        ldx #0
textaddr = * + 1
-       lda $FFFF,x
        beq +
        sta (rowp),y
        iny
        inx
        bne -
+       rts

rows_lo .for r := 0, r < 25, r += 1
        .byte <(SCREEN + r * COLS)
        .next
rows_hi .for r := 0, r < 25, r += 1
        .byte >(SCREEN + r * COLS)
        .next

shapes  .word box1, box2, box3
shapes_end
box1    .byte 2, 4
        .word boxtext
box2    .byte 5, 10
        .word boxtext+4
box3    .byte 9, 1
        .word title
boxtext .text "+--+|  |+--+", 0
title   .text "PLOT", 0
        .fill 20, $20           ; a blank line kept for a caption

nshapes .fill 1
penvec  .fill 2
count   .fill 2
