args list
