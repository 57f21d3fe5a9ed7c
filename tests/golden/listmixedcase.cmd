args LiSt more words
