args hostile_datadirectory.bin .
status 1
