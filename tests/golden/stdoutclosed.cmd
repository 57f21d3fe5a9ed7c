closed
status 1
