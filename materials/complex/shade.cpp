// complex shading: in progress
