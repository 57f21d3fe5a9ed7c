; An actor loop for a C64-like machine: each actor is a record holding the
; address of its state routine; a state runs through a JMP (vector) that the
; previous state sets; sprite data is copied by a loop whose operands are
; changed in place; the actors' table lives past the program.

VIC_SPR0X = $D000
VIC_SPR0Y = $D001
VIC_BORDER = $D020
SPRPTRS  = $07F8
RASTER   = $D012

src     = $FB

NACTORS = 4
ACTORSIZE = 4                   ; x, y, state lo, state hi

.segment "CODE"

start:  sei
        jsr init
frame:  lda RASTER
        cmp #$F8
        bne frame
        ldx #0
@each:  stx current
        lda actors+2,x
        sta statevec
        lda actors+3,x
        sta statevec+1
        jsr runstate
        lda current
        clc
        adc #ACTORSIZE
        tax
        cpx #NACTORS*ACTORSIZE
        bne @each
        jsr copyshape
        jmp frame

runstate:
        jmp (statevec)

init:   ldx #0
@copy:  lda template,x          ; the actors start as the template says
        sta actors,x
        inx
        cpx #NACTORS*ACTORSIZE
        bne @copy
        lda #<st_idle           ; the default state for an empty slot
        sta statevec
        lda #>st_idle
        sta statevec+1
        lda #<shapebuf
        sta copydst
        lda #>shapebuf
        sta copydst+1
        ; A count of frames, 1000: two bytes that are not an address.
        lda #<1000
        sta timer
        lda #>1000
        sta timer+1
        ldy #(shapes_end-shapes)/64
        lda #<shapes
        ldx #>shapes
        sta src
        stx src+1
        rts

; The states. X is the actor's offset.
st_idle:
        rts

st_walk:
        ldx current
        inc actors,x
        lda actors,x
        cmp #200
        bcc @done
        lda #<st_turn
        sta actors+2,x
        lda #>st_turn
        sta actors+3,x
@done:  rts

st_turn:
        ldx current
        dec actors,x
        lda actors,x
        cmp #40
        bcs @done
        lda #<st_walk
        sta actors+2,x
        lda #>st_walk
        sta actors+3,x
@done:  rts

st_fall:
        ldx current
        inc actors+1,x
        lda actors+1,x
        cmp #230
        bne @done
        lda #<st_idle
        sta actors+2,x
        lda #>st_idle
        sta actors+3,x
        inc VIC_BORDER
@done:  rts

; Copy one shape of 64 bytes; the source and target operands are patched.
copyshape:
        lda timer
        bne @count
        dec timer+1
@count: dec timer
        lda timer
        and #3
        tax
        lda shapelo,x
        sta copysrc
        lda shapehi,x
        sta copysrc+1
        ldx #63
copysrc = * + 1
copyloop:
        lda $FFFF,x
copydst = * + 1
        sta a:$0000,x           ; forced absolute: the target is patched
        dex
        bpl copyloop
        ; Move the sprite registers from the actors' table.
        ldx #0
        ldy #0
@regs:  lda actors,x
        sta VIC_SPR0X,y
        lda actors+1,x
        sta VIC_SPR0Y,y
        txa
        clc
        adc #ACTORSIZE
        tax
        iny
        iny
        cpy #NACTORS*2
        bne @regs
        ; The end of the work area is the end of the program's memory.
        lda src+1
        cmp #>image_end
        bne @done
        lda src
        cmp #<image_end
@done:  rts

.segment "RODATA"

template:
        .byte 40, 100
        .addr st_walk
        .byte 120, 60
        .addr st_turn
        .byte 80, 0
        .addr st_fall
        .byte 0, 0
        .addr st_idle
shapelo: .lobytes shapes, shapes+64, shapes+128, shapes+64
shapehi: .hibytes shapes, shapes+64, shapes+128, shapes+64
shapes:
        .res 24, $00            ; an empty top of the shape
        .byte $00, $7E, $00, $01, $FF, $80, $03, $FF, $C0
        .res 31, $00
        .res 24, $FF            ; a solid block
        .res 40, $00
        .byte $18, $3C, $7E, $FF, $FF, $7E, $3C, $18
        .res 56, $00
shapes_end:
image_end = shapes_end

.segment "BSS"

current:  .res 1
statevec: .res 2
timer:    .res 2
actors:   .res NACTORS*ACTORSIZE
shapebuf: .res 64
