; Waits for the vertical blank, then writes a greeting whose last letter has bit 7 set into the PPU.
; 16 KiB of PRG-ROM at C000 with its vectors, built with ca65 -t none; the test writes the header.
PPUSTATUS = $2002
PPUADDR = $2006
PPUDATA = $2007
JOY2 = $4017
        .org $C000
codestart:
reset:  sei
        cld
        ldx #$40
        stx JOY2
        ldx #$FF
        txs
vblank: bit PPUSTATUS
        bpl vblank
        lda #$20
        sta PPUADDR
        lda #0
        sta PPUADDR
        ldx #0
copy:   lda greeting,x
        sta PPUDATA
        bmi done
        inx
        bne copy
done:   jmp done
nmi:    rti
codeend:
greeting:
        .byte "Hello, NE", 'S' | $80
        .res $FFFA - *, $FF
        .word nmi, reset, nmi
