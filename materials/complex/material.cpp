// complex material: in progress
