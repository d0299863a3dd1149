// complex_textured shading: in progress
