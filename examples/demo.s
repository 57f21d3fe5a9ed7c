; The demo image demo.bin, assembled by hand at $C000: copy a message to $0200 and print it.
        .org $C000
reset:  LDX #$FF        ; A2 FF
        TXS             ; 9A
        JSR copy        ; 20 0C C0
        JSR print       ; 20 1F C0
halt:   JMP halt        ; 4C 09 C0

copy:   LDA #<msg       ; A9 2D
        STA $FB         ; 85 FB
        LDA #>msg       ; A9 C0
        STA $FC         ; 85 FC
        LDY #13         ; A0 0D
cloop:  LDA ($FB),Y     ; B1 FB
        STA $0200,Y     ; 99 00 02
        DEY             ; 88
        BPL cloop       ; 10 F8
        RTS             ; 60

print:  LDX #0          ; A2 00
ploop:  LDA msg,X       ; BD 2D C0
        BEQ pdone       ; F0 06
        JSR $FFEE       ; 20 EE FF  (the machine's character output)
        INX             ; E8
        BNE ploop       ; D0 F5
pdone:  RTS             ; 60

msg:    .byte "HELLO, 6502!", 13, 0
