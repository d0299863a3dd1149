// complex_textured material: in progress
