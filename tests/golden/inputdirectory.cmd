args .
status 1
