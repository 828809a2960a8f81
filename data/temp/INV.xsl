<?xml version="1.0" encoding="UTF-8"?>
<!-- The receipt and void documents: every element with its text. A deployment replaces it. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="html" encoding="UTF-8"/>
<xsl:template match="/">
<html><head><title>INV</title></head><body>
<xsl:apply-templates select="Response/*"/>
</body></html>
</xsl:template>
<xsl:template match="*">
<div class="{name()}"><b><xsl:value-of select="name()"/></b>: <xsl:value-of select="text()"/>
<xsl:apply-templates select="*"/></div>
</xsl:template>
</xsl:stylesheet>
