args nosuch.bin order_missing.dat
status 1
merged
