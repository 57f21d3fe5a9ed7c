args --version nosuch.bin
