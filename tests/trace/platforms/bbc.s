; A sideways ROM with a service entry that answers *HELP with a length-prefixed line written
; through OSWRCH. 16 KiB at 8000, built with ca65 -t none.
OSWRCH = $FFEE
ptr = $70
OSNEWL = $FFE7
        .org $8000

        .byte 0, 0, 0
        jmp service
        .byte $82, copyright - $8000, 1
        .byte "Test ROM", 0
copyright:
        .byte "(C) d6502", 0
codestart:
service:
        cmp #9
        bne out
        pha
        lda #<helpline
        sta ptr
        lda #>helpline
        sta ptr + 1
        ldy #0
        lda (ptr),y
        tax
write:  iny
        lda (ptr),y
        jsr OSWRCH
        dex
        bne write
        jsr OSNEWL
        pla
out:    rts
codeend:
helpline:
        .byte 15, "Test ROM 1.00", 13, 10
        .res $C000 - *, 0
