; Copies a greeting whose last letter has bit 7 set to the screen, then waits on the console keys.
; Built at 2000 with ca65 -t none; the test writes the executable's segments around it.
SAVMSC = $58
COLOR2 = $02C6
CONSOL = $D01F
codestart:
        lda #$94
        sta COLOR2
        ldy #0
copy:   lda greeting,y
        bmi last
        sec
        sbc #$20
        sta (SAVMSC),y
        iny
        bne copy
last:   and #$7F
        sta (SAVMSC),y
wait:   lda CONSOL
        and #1
        bne wait
        rts
codeend:
greeting:
        .byte "Hello, Atar", 'i' | $80
