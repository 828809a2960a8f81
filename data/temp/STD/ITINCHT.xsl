<?xml version="1.0" encoding="UTF-8"?>
<!-- ITINERARY (CHT): the agency block, notice, weather and fares the program fills in, then
     every other element with its text. A deployment replaces it. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="html" encoding="UTF-8"/>
<xsl:template match="/">
<html><head><title>ITINERARY</title></head><body>
<xsl:for-each select="Response/ITINERARY/AGENTINFO">
<div class="agent"><img src="{PICPATH}" alt=""/><h2><xsl:value-of select="NAME"/></h2>
<p><xsl:value-of select="CONTACTINFO/PHONE"/> / <xsl:value-of select="CONTACTINFO/FAX"/> / <xsl:value-of select="CONTACTINFO/ADDRESS"/></p></div>
</xsl:for-each>
<h1>ITINERARY</h1>
<xsl:for-each select="Response/ITINERARY/HotelResponse/DayWeather">
<p class="weather"><xsl:value-of select="City"/><xsl:text> </xsl:text><xsl:value-of select="Date"/>:
<xsl:for-each select="description/Weather"><span class="w{.}"><xsl:value-of select="."/></span><xsl:text> </xsl:text></xsl:for-each></p>
</xsl:for-each>
<table><xsl:apply-templates select="Response/ITINERARY/*[not(self::AGENTINFO or self::NOTICE or self::HotelResponse)]"/></table>
<xsl:apply-templates select="Response/ErrorReason"/>
<div class="notice"><xsl:for-each select="Response/ITINERARY/NOTICE/LINE"><p><xsl:value-of select="."/></p></xsl:for-each></div>
</body></html>
</xsl:template>
<xsl:template match="*">
<tr><td><xsl:value-of select="name()"/></td><td><xsl:value-of select="text()"/><xsl:apply-templates select="*" mode="inner"/></td></tr>
</xsl:template>
<xsl:template match="*" mode="inner"><xsl:text> </xsl:text><xsl:value-of select="name()"/>=<xsl:value-of select="."/></xsl:template>
</xsl:stylesheet>
