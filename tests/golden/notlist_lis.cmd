args lis
status 1
