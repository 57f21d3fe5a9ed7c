args order_streams.bin nosuch.dat
status 1
merged
